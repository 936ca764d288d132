// The file system on POSIX: open(2) and friends, retried on EINTR.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/file_system.h"

namespace tolven::platform {
namespace {

// 64-bit offsets are the default on every 64-bit target; O_LARGEFILE covers 32-bit builds.
#ifdef O_LARGEFILE
constexpr int kLargeFile = O_LARGEFILE;
#else
constexpr int kLargeFile = 0;
#endif

int Open(const std::string& path, int flags, FileHandle* file) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | kLargeFile, 0666);
  } while (fd < 0 && errno == EINTR);
  *file = fd < 0 ? kNoFile : fd;
  return fd < 0 ? errno : 0;
}

}  // namespace

int InspectPath(const std::string& path, PathInfo* info) {
  *info = {};
  struct stat existing {};
  // Whatever keeps stat from answering, creating the new file beside it will say it better.
  if (::stat(path.c_str(), &existing) != 0) return 0;
  info->permissions = existing.st_mode & 07777;
  if (S_ISDIR(existing.st_mode)) {
    info->kind = PathKind::kFolder;
  } else if (S_ISREG(existing.st_mode)) {
    info->kind = PathKind::kRegular;
    info->writable = ::access(ResolvedPath(path).c_str(), W_OK) == 0;
    if (!info->writable) return errno;
  } else {
    info->kind = PathKind::kOther;
  }
  return 0;
}

std::string ResolvedPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result = resolved;
  std::free(resolved);
  return result;
}

FileHandle StandardOutput() { return STDOUT_FILENO; }

int OpenInPlace(const std::string& path, FileHandle* file) {
  return Open(path, O_WRONLY | O_TRUNC, file);
}

int CreateNewFile(const std::string& path, FileHandle* file) {
  return Open(path, O_WRONLY | O_CREAT | O_EXCL, file);
}

void KeepPermissions(FileHandle file, const PathInfo& replaced) {
  (void)::fchmod(static_cast<int>(file), static_cast<mode_t>(replaced.permissions));
}

void EnlargePipe(FileHandle file) {
#if defined(__linux__) && defined(F_SETPIPE_SZ)
  // The most an unprivileged program may ask for by default.
  constexpr int kPipeBuffer = 1 << 20;
  struct stat info {};
  if (::fstat(static_cast<int>(file), &info) == 0 && S_ISFIFO(info.st_mode))
    (void)::fcntl(static_cast<int>(file), F_SETPIPE_SZ, kPipeBuffer);
#else
  (void)file;
#endif
}

bool ReserveBlocks(FileHandle file, std::uint64_t offset, std::uint64_t length) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  return ::fallocate(static_cast<int>(file), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
#else
  (void)file;
  (void)offset;
  (void)length;
  return false;
#endif
}

int TruncateTo(FileHandle file, std::uint64_t size) {
  return ::ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int WriteSome(FileHandle file, const char* data, std::size_t size, std::size_t* written) {
  *written = 0;
  for (;;) {
    // Linux writes at most about 2 GiB per call.
    const ssize_t result =
        ::write(static_cast<int>(file), data, std::min<std::size_t>(size, std::size_t{1} << 30));
    if (result >= 0) {
      *written = static_cast<std::size_t>(result);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int WriteSomeOfTwo(FileHandle file, const char* first, std::size_t first_size, const char* second,
                   std::size_t second_size, std::size_t* written) {
  *written = 0;
  constexpr std::size_t kMost = std::size_t{1} << 30;
  first_size = std::min(first_size, kMost);
  iovec parts[2] = {{const_cast<char*>(first), first_size},
                    {const_cast<char*>(second), std::min(second_size, kMost - first_size)}};
  for (;;) {
    const ssize_t result = ::writev(static_cast<int>(file), parts, 2);
    if (result >= 0) {
      *written = static_cast<std::size_t>(result);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int WriteAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t result =
        ::pwrite(static_cast<int>(file), data, std::min<std::size_t>(size, std::size_t{1} << 30),
                 static_cast<off_t>(offset));
    if (result < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (result == 0) return ENOSPC;
    data += result;
    size -= static_cast<std::size_t>(result);
    offset += static_cast<std::uint64_t>(result);
  }
  return 0;
}

bool OpenSpliceChannel(SpliceChannel* channel) {
#ifdef __linux__
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  // One buffer of the output ring at a time; a smaller pipe (the system's limit) only takes more
  // rounds.
  ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
  channel->read_end = ends[0];
  channel->write_end = ends[1];
  return true;
#else
  (void)channel;
  return false;
#endif
}

void CloseSpliceChannel(SpliceChannel* channel) {
  if (!channel->open()) return;
  ::close(static_cast<int>(channel->read_end));
  ::close(static_cast<int>(channel->write_end));
  *channel = SpliceChannel{};
}

#ifdef __linux__
namespace {
// The errors of a system (or a sandbox) that has no splice for this file, rather than a failed
// write: the bytes then go by write().
bool NoSplice(int error) {
  return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}
}  // namespace
#endif

int SpliceSome(const SpliceChannel& channel, FileHandle file, const char* first,
               std::size_t first_size, const char* second, std::size_t second_size,
               std::size_t move, std::size_t* written) {
  *written = 0;
#ifdef __linux__
  iovec lent[2] = {{const_cast<char*>(first), first_size},
                   {const_cast<char*>(second), second_size}};
  const int parts = first_size == 0 ? 1 : second_size == 0 ? 1 : 2;
  iovec* from = first_size == 0 ? &lent[1] : &lent[0];
  ssize_t in_pipe;
  do {
    in_pipe = ::vmsplice(static_cast<int>(channel.write_end), from, parts, 0);
  } while (in_pipe < 0 && errno == EINTR);
  if (in_pipe < 0) return NoSplice(errno) ? ENOSYS : errno;
  // Every lent byte leaves the pipe before this returns: the pipe refers to data, not a copy.
  std::size_t moved = 0;
  while (moved < static_cast<std::size_t>(in_pipe)) {
    const ssize_t result =
        ::splice(static_cast<int>(channel.read_end), nullptr, static_cast<int>(file), nullptr,
                 std::min(move, static_cast<std::size_t>(in_pipe) - moved), SPLICE_F_MOVE);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      *written = moved;
      if (result == 0) return ENOSPC;
      return NoSplice(errno) && moved == 0 ? ENOSYS : errno;
    }
    moved += static_cast<std::size_t>(result);
  }
  *written = moved;
  return 0;
#else
  (void)channel;
  (void)file;
  (void)first;
  (void)first_size;
  (void)second;
  (void)second_size;
  (void)move;
  return ENOSYS;
#endif
}

int CloseFile(FileHandle file) {
  // Not retried on EINTR: Linux has already released the descriptor then.
  if (::close(static_cast<int>(file)) != 0 && errno != EINTR) return errno;
  return 0;
}

int PutInPlace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::filesystem::path FileSystemPath(const std::string& path) { return path; }
std::string NativePathOf(const std::filesystem::path& path) { return path.string(); }

}  // namespace tolven::platform
