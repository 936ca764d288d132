// Input files as the tile readers need them: what a path names, a file opened for reading that is
// sure to be a regular file or a folder, and how the system separates the steps of a path. POSIX
// and Win32 each implement it (input_file_posix.cpp, input_file_win32.cpp); the build picks one.
#pragma once

#include <cstdio>
#include <string>

#include "platform/file_system.h"

namespace tolven::platform {

// What path names after following links: kRegular, kFolder or kOther (a FIFO, a device, a
// socket); kMissing also when the system cannot tell.
PathKind KindOfPath(const std::string& path);

// The result of OpenForReading for a path that names neither a regular file nor a folder. It is
// no errno value.
inline constexpr int kNeitherFileNorFolder = -1;

// Opens path for reading in binary mode: 0 and *file, or the errno (kNeitherFileNorFolder for a
// FIFO, a device or a socket, which is refused without blocking on it) and *file nullptr. A
// folder opens; its first read fails with EISDIR.
int OpenForReading(const std::string& path, std::FILE** file);

// The separator the system writes between the steps of a path.
char PathSeparator();
// Whether c separates the steps of a path (on Windows '/' does as well as '\\').
bool IsPathSeparator(char c);

}  // namespace tolven::platform
