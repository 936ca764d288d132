/*
 * Stores bytes in two phases: Append writes them one after another, then Read fetches ranges by
 * offset. The first error stays in error_, and from then on both return false at once.
 */
#include "raster/scratch_file.h"

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"
#include "text/message_pattern.h"

namespace tolven::raster {
namespace {

int Seek(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET);
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

}  // namespace

ScratchFile::ScratchFile() : file_(platform::OpenScratchFile()) {
  if (file_ == nullptr) Fail(N_("cannot create a temporary file"));
}

ScratchFile::~ScratchFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void ScratchFile::Fail(const char* what) {
  if (!error_.empty()) return;
  error_ = what;
  if (errno != 0) error_ += std::string(": ") + std::strerror(errno);
}

bool ScratchFile::Append(const void* data, std::size_t size, std::uint64_t* offset) {
  if (!ok()) return false;
  *offset = size_;
  // Cleared so that Fail adds the system's text only for an error raised during this call.
  errno = 0;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
    Fail(N_("cannot write the temporary file"));
    return false;
  }
  size_ += size;
  return true;
}

bool ScratchFile::Read(std::uint64_t offset, void* data, std::size_t size) {
  if (!ok()) return false;
  errno = 0;
  // The first Read flushes what fwrite still holds in its buffer, so a late write error is
  // reported here as a failed write.
  if (!reading_) {
    if (std::fflush(file_) != 0) {
      Fail(N_("cannot write the temporary file"));
      return false;
    }
    reading_ = true;
  }
  if (Seek(file_, offset) != 0 || std::fread(data, 1, size, file_) != size) {
    Fail(N_("cannot read the temporary file back"));
    return false;
  }
  return true;
}

}  // namespace tolven::raster
