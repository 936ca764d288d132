// The operating system's files as the file sink needs them: open, write, close, replace and remove,
// with 64-bit sizes. POSIX and Win32 each implement it (file_system_posix.cpp,
// file_system_win32.cpp); the build picks one. Errors are errno values (0 for none), so that the
// messages read alike everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tolven::platform {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class PathKind {
  kMissing,  // nothing there yet
  kRegular,  // a file that a new version can replace
  kFolder,
  kOther,  // a device or a FIFO: written in place
};

struct PathInfo {
  PathKind kind = PathKind::kMissing;
  bool writable = false;     // the user may write it (for kRegular)
  unsigned permissions = 0;  // POSIX permission bits, kept by a new version
};

// What is at path (kMissing also when the system cannot tell). Returns 0, or the errno that
// says why a file there cannot be replaced (it may not be written).
int InspectPath(const std::string& path, PathInfo* info);
// The file path names after following links (path itself where that cannot be told).
std::string ResolvedPath(const std::string& path);

// A path in the form the file functions take as std::filesystem's path, and back. They are the
// same bytes on POSIX; on Windows the program's paths are in the ANSI code page while
// std::filesystem reads and writes narrow strings as UTF-8.
std::filesystem::path FileSystemPath(const std::string& path);
std::string NativePathOf(const std::filesystem::path& path);

// Standard output, written in place and never closed by the sink.
FileHandle StandardOutput();
// Opens an existing file (a device, a FIFO) for writing, truncated where that means anything.
int OpenInPlace(const std::string& path, FileHandle* file);
// Creates a new file that must not exist yet, for writing, shared with nobody while it is open.
int CreateNewFile(const std::string& path, FileHandle* file);
// Gives the new file the permissions of the one it will replace (where files have them).
void KeepPermissions(FileHandle file, const PathInfo& replaced);
// Enlarges the buffer of the pipe that file writes to, so that the two programs take turns less
// often; anything else, or a refusal, is left as is.
void EnlargePipe(FileHandle file);
// Reserves the file's blocks from offset for length bytes without changing its size; false when
// the system cannot (then the file is simply written without).
bool ReserveBlocks(FileHandle file, std::uint64_t offset, std::uint64_t length);
// Cuts the file to size bytes (giving back reserved blocks beyond it).
int TruncateTo(FileHandle file, std::uint64_t size);
// Writes up to size bytes (at most 1 GiB per call); *written says how many went.
int WriteSome(FileHandle file, const char* data, std::size_t size, std::size_t* written);
// Writes up to first_size bytes from first and then up to second_size from second, in one call
// where the system has one (at most 1 GiB in all); *written says how many went in all.
int WriteSomeOfTwo(FileHandle file, const char* first, std::size_t first_size, const char* second,
                   std::size_t second_size, std::size_t* written);
// Writes all size bytes at offset, over bytes the file already has; where the next WriteSome
// then writes is unspecified (on Windows the file pointer moves), so it is meant for after the
// last one. Returns 0 or the errno.
int WriteAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size);

// A second way into a new regular file, for the bulk of an output: the bytes are lent to a pipe
// and moved from it into the file (vmsplice and splice, the kernel's own copying path, which
// `cat` takes too), instead of write(). On a virtual machine whose host is busy, write() of
// user memory into the page cache stalls now and then for seconds, and this path does not.
struct SpliceChannel {
  FileHandle read_end = kNoFile;
  FileHandle write_end = kNoFile;
  bool open() const { return read_end != kNoFile; }
};
// Opens one; false (channel left closed) where the system has none.
bool OpenSpliceChannel(SpliceChannel* channel);
void CloseSpliceChannel(SpliceChannel* channel);
// Moves up to first_size bytes from first and then up to second_size from second into file
// through the channel; *written says how many reached the file in all, and after a success the
// channel holds none of them, so the bytes may be changed once it returns.
// After an error the channel may still refer to data and must be closed. ENOSYS with *written 0
// when file takes no splice (the caller then writes those bytes itself); otherwise errors as
// WriteSome's. The bytes go into the file at most `move` at a time (see FileSink).
int SpliceSome(const SpliceChannel& channel, FileHandle file, const char* first,
               std::size_t first_size, const char* second, std::size_t second_size,
               std::size_t move, std::size_t* written);

// Closes the file; reports delayed write errors.
int CloseFile(FileHandle file);
// Puts the file at from in place of to, replacing a file there in one step.
int PutInPlace(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);
// Whether two paths name the same file (through links); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tolven::platform
