// ByteStream: bytes read front to back in pieces, from a file, a ZIP entry or memory, so the DEM
// reader never needs a whole file in memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tolven::fgd {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to size bytes; returns how many (0 at the end), or -1 when reading failed
  // (Error() then says why).
  virtual std::ptrdiff_t Read(char* buffer, std::size_t size) = 0;
  virtual std::string Error() const = 0;
  // After a failed Read: whether the bytes themselves are broken (a damaged ZIP entry), which
  // refuses the input, rather than the system failing to read them.
  virtual bool BrokenInput() const { return false; }
};

// A file on disk.
class FileStream : public ByteStream {
 public:
  // Opens path; on failure returns null and sets *error to the OS reason.
  static std::unique_ptr<FileStream> Open(const std::string& path, std::string* error);
  ~FileStream() override;
  std::ptrdiff_t Read(char* buffer, std::size_t size) override;
  std::string Error() const override { return error_; }

 private:
  explicit FileStream(std::FILE* file) : file_(file) {}
  std::FILE* file_;
  std::string error_;
};

// Bytes held by the caller (tests, benchmarks); the view must outlive the stream.
class MemoryStream : public ByteStream {
 public:
  explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}
  std::ptrdiff_t Read(char* buffer, std::size_t size) override;
  std::string Error() const override { return {}; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace tolven::fgd
