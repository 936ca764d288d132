// ScratchFile: a temporary file for bytes that have to wait until their place in the output is
// known, which the system removes when it is closed or the program ends, however it ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tolven::raster {

class ScratchFile {
 public:
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool ok() const { return file_ != nullptr && error_.empty(); }
  // Why the file could not be made, written or read; empty while it could.
  const std::string& error() const { return error_; }

  // Appends size bytes; false once a write failed. *offset gets where they start.
  bool Append(const void* data, std::size_t size, std::uint64_t* offset);
  // Reads size bytes from offset, after the last Append.
  bool Read(std::uint64_t offset, void* data, std::size_t size);

 private:
  void Fail(const char* what);

  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  bool reading_ = false;
  std::string error_;
};

}  // namespace tolven::raster
