// The file system on POSIX: open(2) and friends, retried on EINTR.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/file_system.h"
#include "platform/interrupts.h"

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

// Writes to a pipe or a terminal whose reader stalls then return EAGAIN instead of blocking.
void NeverBlock(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The result of a write call that failed: EINTR only once a stop was asked for (a signal that
// only interrupted the call is retried), the errno otherwise; -1 to retry.
int WriteError() {
  if (errno != EINTR) return errno;
  return InterruptRequested() ? EINTR : -1;
}

// Where the descriptor of a folder opened for paths only can be named again.
#if defined(__linux__) && defined(O_PATH)
constexpr int kFolderOnly = O_PATH;
#else
constexpr int kFolderOnly = O_RDONLY;
#endif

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

FileHandle StandardOutputForWriting(bool* owned) {
  *owned = false;
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode)) return STDOUT_FILENO;
  // Standard output's own open file is shared with the shell and the programs beside this one,
  // so it is left blocking; the pipe opened again is this program's alone (Linux opens the pipe
  // itself through /proc).
  FileHandle again = kNoFile;
  if (Open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK, &again) != 0) return STDOUT_FILENO;
  struct stat reopened {};
  if (::fstat(static_cast<int>(again), &reopened) != 0 || reopened.st_ino != info.st_ino ||
      reopened.st_dev != info.st_dev) {
    ::close(static_cast<int>(again));
    return STDOUT_FILENO;
  }
  *owned = true;
  return again;
}

int OpenInPlace(const std::string& path, FileHandle* file) {
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
    // A FIFO opens for writing once a reader has it open: until then (and a reader may never
    // come) it is asked again every tenth of a second, so that a request to stop is seen.
    for (;;) {
      const int failed = Open(path, O_WRONLY | O_NONBLOCK, file);
      if (failed != ENXIO) return failed;
      if (InterruptRequested()) return EINTR;
      const timespec pause = {0, 100'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  if (const int failed = Open(path, O_WRONLY | O_TRUNC, file); failed != 0) return failed;
  struct stat info {};
  if (::fstat(static_cast<int>(*file), &info) == 0 &&
      (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || isatty(static_cast<int>(*file)))) {
    NeverBlock(static_cast<int>(*file));
  }
  return 0;
}

int WaitForRoom(FileHandle file) {
  for (;;) {
    if (InterruptRequested()) return EINTR;
    pollfd wanted = {static_cast<int>(file), POLLOUT, 0};
    const int ready = ::poll(&wanted, 1, 100);
    if (ready < 0 && errno != EINTR) return errno;
    // Ready, or the reader gone (POLLERR, POLLHUP): the next write says which.
    if (ready > 0) return 0;
  }
}

int OpenFolderOf(const std::string& path, Folder* folder, std::string* name) {
  *folder = Folder{};
  const std::size_t slash = path.rfind('/');
  folder->prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  FileHandle handle = kNoFile;
  const std::string named = folder->prefix.empty() ? "." : folder->prefix;
  if (const int failed = Open(named, kFolderOnly | O_DIRECTORY, &handle); failed != 0) {
    return failed;
  }
  folder->handle = handle;
  folder->open = true;
  return 0;
}

void CloseFolder(Folder* folder) {
  if (folder->handle != kNoFile) ::close(static_cast<int>(folder->handle));
  *folder = Folder{};
}

std::string PathIn(const Folder& folder, const std::string& name) {
#ifdef __linux__
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", static_cast<int>(folder.handle));
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link, target, sizeof target);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof target && target[0] == '/') {
    std::string path(target, static_cast<std::size_t>(length));
    if (path.back() != '/') path += '/';
    return path + name;
  }
#endif
  return folder.prefix + name;
}

std::vector<std::string> NamesIn(const Folder& folder) {
  std::vector<std::string> names;
  const int fd = ::openat(static_cast<int>(folder.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

int CreateNewFileIn(const Folder& folder, const std::string& name, FileHandle* file) {
  int fd;
  do {
    fd = ::openat(static_cast<int>(folder.handle), name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | kLargeFile, 0666);
  } while (fd < 0 && errno == EINTR);
  *file = fd < 0 ? kNoFile : fd;
  return fd < 0 ? errno : 0;
}

int PutInPlaceIn(const Folder& folder, const std::string& from, const std::string& to) {
  const int handle = static_cast<int>(folder.handle);
  return ::renameat(handle, from.c_str(), handle, to.c_str()) == 0 ? 0 : errno;
}

int RemoveFileIn(const Folder& folder, const std::string& name) {
  return ::unlinkat(static_cast<int>(folder.handle), name.c_str(), 0) == 0 ? 0 : errno;
}

namespace {

// The armed files, read by a signal handler: a place is taken (kClaimed) before its fields are
// written, and read by the handler only once armed (kArmed).
enum ArmState { kFree, kClaimed, kArmed };
struct ArmedFile {
  std::atomic<int> state{kFree};
  int folder = -1;
  int file = -1;
  char name[64] = {};
};
ArmedFile g_armed[8];

}  // namespace

int ArmForcedEndRemoval(const Folder& folder, const std::string& name, FileHandle file) {
  if (name.size() >= sizeof g_armed[0].name) return -1;
  for (int i = 0; i < static_cast<int>(std::size(g_armed)); ++i) {
    int free = kFree;
    if (!g_armed[i].state.compare_exchange_strong(free, kClaimed)) continue;
    g_armed[i].folder = static_cast<int>(folder.handle);
    g_armed[i].file = static_cast<int>(file);
    name.copy(g_armed[i].name, name.size());
    g_armed[i].name[name.size()] = '\0';
    g_armed[i].state.store(kArmed);
    return i;
  }
  return -1;
}

void DisarmForcedEndRemoval(int armed) {
  if (armed >= 0) g_armed[armed].state.store(kFree);
}

void RemoveArmedFiles() {
  for (ArmedFile& armed : g_armed) {
    if (armed.state.load() != kArmed) continue;
    (void)::ftruncate(armed.file, 0);
    (void)::unlinkat(armed.folder, armed.name, 0);
  }
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

bool ProcessGone(unsigned long id) {
  if (id == 0 || id > static_cast<unsigned long>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

std::FILE* OpenScratchFile() { return std::tmpfile(); }

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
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
    if (const int failed = WriteError(); failed >= 0) return failed;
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
    if (const int failed = WriteError(); failed >= 0) return failed;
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

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::filesystem::path FileSystemPath(const std::string& path) { return path; }
std::string NativePathOf(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path FileSystemPathOfUtf8(const std::string& utf8) { return utf8; }

}  // namespace tolven::platform
