/*
 * Classifies paths and opens them as stdio streams on POSIX. Opening checks the descriptor it
 * already holds, not the path beforehand, so what was checked is what gets read.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/input_file.h"

namespace tolven::platform {

PathKind KindOfPath(const std::string& path) {
  struct stat status {};
  // A link whose target is gone fails here and counts as missing.
  if (::stat(path.c_str(), &status) != 0) return PathKind::kMissing;
  if (S_ISREG(status.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(status.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

// The file is opened without blocking (a FIFO with no writer would otherwise wait forever),
// checked, and only then switched back to blocking reads.
int OpenForReading(const std::string& path, std::FILE** file) {
  *file = nullptr;
  errno = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno != 0 ? errno : ENOENT;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // Saved first, since close may set errno itself.
    const int error = errno != 0 ? errno : EIO;
    ::close(fd);
    return error;
  }
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    ::close(fd);
    return kNeitherFileNorFolder;
  }
  // The flags are read back so that only O_NONBLOCK is cleared.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error = errno != 0 ? errno : EIO;
    ::close(fd);
    return error;
  }
  *file = ::fdopen(fd, "rb");
  if (*file == nullptr) {
    // A failed fdopen leaves the descriptor open; after success, closing the stream closes it.
    const int error = errno != 0 ? errno : ENOMEM;
    ::close(fd);
    return error;
  }
  return 0;
}

char PathSeparator() { return '/'; }
bool IsPathSeparator(char c) { return c == '/'; }

}  // namespace tolven::platform
