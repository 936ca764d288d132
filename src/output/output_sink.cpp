#include "output/output_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tolven {
namespace {

// 64-bit offsets are the default on every 64-bit target; O_LARGEFILE covers 32-bit builds.
#ifdef O_LARGEFILE
constexpr int kLargeFile = O_LARGEFILE;
#else
constexpr int kLargeFile = 0;
#endif

int OpenRetrying(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | kLargeFile, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The file a new version of target goes to: same folder (so the rename stays on one file
// system), a name that says what it is, created exclusively. -1 with errno set on failure.
int CreateStagedFile(const std::string& target, std::string* staged) {
  std::random_device seed;
  std::mt19937_64 random(seed() ^ static_cast<std::uint64_t>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tolven-%08llx",
                  static_cast<unsigned long long>(random() & 0xffffffffULL));
    *staged = target + suffix;
    const int fd = OpenRetrying(*staged, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// How far ahead of the writes the blocks of a new file are reserved.
constexpr std::uint64_t kReserveStep = std::uint64_t{64} << 20;
// The buffer a pipe gets: the most an unprivileged program may ask for by default.
constexpr int kPipeBuffer = 1 << 20;

// Enlarges the buffer of the pipe that fd writes to; anything else, or a refusal, is left as is.
void EnlargePipe(int fd) {
#if defined(__linux__) && defined(F_SETPIPE_SZ)
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
    (void)::fcntl(fd, F_SETPIPE_SZ, kPipeBuffer);
#else
  (void)fd;
#endif
}

}  // namespace

std::unique_ptr<FileSink> FileSink::Create(const std::string& path, const FileMessages& messages,
                                           UserMessage* error) {
  if (path == "-") {
    EnlargePipe(STDOUT_FILENO);
    return std::unique_ptr<FileSink>(new FileSink(STDOUT_FILENO, path, path, {}, messages, false));
  }
  auto fail = [&](int errno_value) -> std::unique_ptr<FileSink> {
    if (error != nullptr) *error = FileMessage(messages.cannot_create, path, errno_value);
    return nullptr;
  };

  // Where the bytes finally belong: through a symbolic link, the file it points to.
  std::string target = path;
  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
    if (S_ISDIR(existing.st_mode)) return fail(EISDIR);
    // A device or a FIFO cannot be replaced: it is written in place, as a plain open would.
    if (!S_ISREG(existing.st_mode)) {
      const int fd = OpenRetrying(target, O_WRONLY | O_TRUNC, 0666);
      if (fd < 0) return fail(errno);
      EnlargePipe(fd);
      return std::unique_ptr<FileSink>(new FileSink(fd, path, target, {}, messages, true));
    }
    // A file the user may not write stays as it is, as when it were opened for writing.
    if (::access(target.c_str(), W_OK) != 0) return fail(errno);
  }

  std::string staged;
  const int fd = CreateStagedFile(target, &staged);
  if (fd < 0) return fail(errno);
  // The new version keeps the permissions of the one it replaces.
  if (exists) (void)::fchmod(fd, existing.st_mode & 07777);
  std::unique_ptr<FileSink> sink(
      new FileSink(fd, path, std::move(target), std::move(staged), messages, true));
  sink->reserving_ = true;
  return sink;
}

void FileSink::ReserveAhead(std::uint64_t end) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  // Blocks reserved past the end of the file leave its size alone and read as zeros; a file
  // system that cannot reserve (or a full one) is simply written without.
  const std::uint64_t want = (end / kReserveStep + 1) * kReserveStep;
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                  static_cast<off_t>(want - reserved_)) == 0) {
    reserved_ = want;
  } else {
    reserving_ = false;
  }
#else
  (void)end;
  reserving_ = false;
#endif
}

FileSink::FileSink(int fd, std::string path, std::string target, std::string staged_path,
                   const FileMessages& messages, bool owns_fd)
    : fd_(fd),
      path_(std::move(path)),
      target_(std::move(target)),
      staged_path_(std::move(staged_path)),
      messages_(messages),
      owns_fd_(owns_fd) {}

FileSink::~FileSink() {
  if (!done_) Discard();
}

bool FileSink::Write(const char* data, std::size_t size) {
  if (errno_ != 0) return false;
  if (fd_ < 0) {
    errno_ = EBADF;
    return false;
  }
  const std::uint64_t written_before = bytes_written_.load(std::memory_order_relaxed);
  if (reserving_ && written_before + size > reserved_) ReserveAhead(written_before + size);
  std::uint64_t written_now = written_before;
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
    written_now += static_cast<std::uint64_t>(written);
    bytes_written_.store(written_now, std::memory_order_relaxed);
  }
  return true;
}

UserMessage FileSink::Failure() const {
  if (errno_ == 0) return {};
  return FileMessage(in_place() ? messages_.cannot_write : messages_.not_replaced,
                     path_ == "-" ? std::string("standard output") : path_, errno_);
}

bool FileSink::CloseFile() {
  if (fd_ < 0) return errno_ == 0;
  const int fd = fd_;
  fd_ = -1;
  // Reserved blocks past the last byte are given back; the file's size is already right.
  if (reserved_ > bytes_written() && ::ftruncate(fd, static_cast<off_t>(bytes_written())) != 0 &&
      errno_ == 0) {
    errno_ = errno;
  }
  // close() reports delayed write errors (network file systems, quotas); it is not retried on
  // EINTR because Linux has already released the descriptor then.
  if (owns_fd_ && ::close(fd) != 0 && errno != EINTR && errno_ == 0) errno_ = errno;
  return errno_ == 0;
}

bool FileSink::Commit() {
  if (done_) return errno_ == 0;
  const bool closed = CloseFile();
  if (in_place()) {
    done_ = true;
    return closed;
  }
  if (closed && ::rename(staged_path_.c_str(), target_.c_str()) != 0) errno_ = errno;
  if (errno_ != 0) {
    Discard();
    return false;
  }
  done_ = true;
  return true;
}

void FileSink::Discard() {
  if (done_) return;
  CloseFile();
  if (!in_place()) ::unlink(staged_path_.c_str());
  done_ = true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
  return FileMessage(failure_text_, "", ENOSPC);
}

}  // namespace tolven
