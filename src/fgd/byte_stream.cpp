/*
 * Two byte sources are read front to back: a C file handle that its stream owns and closes, and a
 * caller's view walked by a position.
 */
#include "fgd/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tolven::fgd {

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<FileStream>(new FileStream(file));
}

FileStream::~FileStream() { std::fclose(file_); }

std::ptrdiff_t FileStream::Read(char* buffer, std::size_t size) {
  const std::size_t got = std::fread(buffer, 1, size, file_);
  // Reaching the end also gives no bytes, so only the error flag tells a failure from a plain 0.
  if (got == 0 && std::ferror(file_)) {
    error_ = std::strerror(errno);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t MemoryStream::Read(char* buffer, std::size_t size) {
  // position_ never passes the size, so the subtraction cannot wrap.
  const std::size_t n = std::min(size, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return static_cast<std::ptrdiff_t>(n);
}

}  // namespace tolven::fgd
