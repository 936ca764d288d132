/*
 * Classifies paths and opens them as stdio streams through the C runtime, judging both by the type
 * bits of a stat call.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/input_file.h"

namespace tolven::platform {

PathKind KindOfPath(const std::string& path) {
  struct _stat64 status;
  if (::_stat64(path.c_str(), &status) != 0) return PathKind::kMissing;
  if ((status.st_mode & _S_IFMT) == _S_IFREG) return PathKind::kRegular;
  if ((status.st_mode & _S_IFMT) == _S_IFDIR) return PathKind::kFolder;
  return PathKind::kOther;
}

// Opening never blocks here, so the file is looked at once it is open.
int OpenForReading(const std::string& path, std::FILE** file) {
  errno = 0;
  *file = std::fopen(path.c_str(), "rb");
  // With errno cleared beforehand, no stale value is reported, and a failure never returns 0.
  if (*file == nullptr) return errno != 0 ? errno : ENOENT;
  struct _stat64 status;
  if (::_fstat64(_fileno(*file), &status) == 0 && (status.st_mode & _S_IFMT) != _S_IFREG &&
      (status.st_mode & _S_IFMT) != _S_IFDIR) {
    // This closes the descriptor under the stream too.
    std::fclose(*file);
    *file = nullptr;
    return kNeitherFileNorFolder;
  }
  return 0;
}

char PathSeparator() { return '\\'; }
// A drive's colon is no separator: "C:name" has none.
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace tolven::platform
