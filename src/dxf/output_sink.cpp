#include "dxf/output_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dxf/dxf_messages.h"

namespace tolven {

std::unique_ptr<FileSink> FileSink::Create(const std::string& path, UserMessage* error) {
  if (path == "-") return std::unique_ptr<FileSink>(new FileSink(STDOUT_FILENO, path, false));
  // 64-bit offsets are the default on every 64-bit target; O_LARGEFILE covers 32-bit builds.
#ifdef O_LARGEFILE
  constexpr int kLargeFile = O_LARGEFILE;
#else
  constexpr int kLargeFile = 0;
#endif
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | kLargeFile, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error != nullptr) *error = FileMessage(dxf_messages::kCannotCreateDxf, path, errno);
    return nullptr;
  }
  return std::unique_ptr<FileSink>(new FileSink(fd, path, true));
}

FileSink::FileSink(int fd, std::string path, bool owns_fd)
    : fd_(fd), path_(std::move(path)), owns_fd_(owns_fd) {}

FileSink::~FileSink() { Close(); }

bool FileSink::Write(const char* data, std::size_t size) {
  if (errno_ != 0) return false;
  if (fd_ < 0) {
    errno_ = EBADF;
    return false;
  }
  while (size > 0) {
    // Linux writes at most about 2 GiB per call; larger blocks go in pieces.
    const std::size_t piece = std::min<std::size_t>(size, std::size_t{1} << 30);
    const ssize_t written = ::write(fd_, data, piece);
    if (written < 0) {
      if (errno == EINTR) continue;
      errno_ = errno;
      return false;
    }
    if (written == 0) {  // no progress and no error: treat as a full medium
      errno_ = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

UserMessage FileSink::Failure() const {
  if (errno_ == 0) return {};
  return FileMessage(dxf_messages::kCannotWriteDxf, path_, errno_);
}

bool FileSink::Close() {
  if (fd_ < 0) return errno_ == 0;
  const int fd = fd_;
  fd_ = -1;
  // close() reports delayed write errors (network file systems, quotas); it is not retried on
  // EINTR because Linux has already released the descriptor then.
  if (owns_fd_ && ::close(fd) != 0 && errno != EINTR && errno_ == 0) errno_ = errno;
  return errno_ == 0;
}

bool MemorySink::Write(const char* data, std::size_t size) {
  if (failed_) return false;
  if (size > fail_after_ - bytes_.size()) {
    bytes_.append(data, fail_after_ - bytes_.size());
    failed_ = true;
    return false;
  }
  bytes_.append(data, size);
  return true;
}

UserMessage MemorySink::Failure() const {
  if (!failed_) return {};
  return FileMessage(dxf_messages::kCannotWriteDxf, "", ENOSPC);
}

}  // namespace tolven
