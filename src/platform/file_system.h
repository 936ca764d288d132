// The operating system's files as the file sink needs them: open, write, close, replace and remove,
// with 64-bit sizes. POSIX and Win32 each implement it (file_system_posix.cpp,
// file_system_win32.cpp); the build picks one. Errors are errno values (0 for none), so that the
// messages read alike everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
// A UTF-8 path (a command line argument as Utf8Arguments gives it) as std::filesystem's path:
// every character it names, whatever the ANSI code page holds.
std::filesystem::path FileSystemPathOfUtf8(const std::string& utf8);

// Standard output, written in place and never closed by the sink.
FileHandle StandardOutput();
// Standard output for an output's bytes: where it is a pipe, a way of its own into that pipe
// whose writes never block (*owned: the caller closes it), so that a reader that stalls cannot
// keep a stop request from being seen; standard output itself otherwise (*owned false).
FileHandle StandardOutputForWriting(bool* owned);
// Opens an existing file (a device, a FIFO) for writing, truncated where that means anything;
// a FIFO or a terminal is opened so that its writes never block (see WaitForRoom).
int OpenInPlace(const std::string& path, FileHandle* file);
// Waits until file, written in place, takes bytes again after a write that could not go on
// without blocking (EAGAIN): 0 then, or EINTR once a request to stop has come (interrupts.h),
// which is looked for at least every tenth of a second.
int WaitForRoom(FileHandle file);

// A folder held open for the new file of an output: the file is created, put in place and
// removed through it, so that all three happen in the folder that holds the file, even where the
// folder is renamed or moved while the output runs (POSIX; Windows goes by its path).
struct Folder {
  FileHandle handle = kNoFile;
  std::string prefix;  // the folder as named, up to and including its last separator, or ""
  bool open = false;
};
// Opens the folder that holds path, and gives the last part of path as *name.
int OpenFolderOf(const std::string& path, Folder* folder, std::string* name);
void CloseFolder(Folder* folder);
// The path of name in folder as it is now (after the folder was renamed or moved, where the
// system can tell), for messages.
std::string PathIn(const Folder& folder, const std::string& name);
// The names in the folder (empty when it cannot be read).
std::vector<std::string> NamesIn(const Folder& folder);
// Creates a new file name in folder that must not exist yet, for writing, shared with nobody
// while it is open.
int CreateNewFileIn(const Folder& folder, const std::string& name, FileHandle* file);
// Renames from over to, both in folder, replacing a file there in one step.
int PutInPlaceIn(const Folder& folder, const std::string& from, const std::string& to);
// Removes name from folder; 0 or the errno.
int RemoveFileIn(const Folder& folder, const std::string& name);

// A new file to be emptied and removed should the program be ended at once by a second request
// to stop (interrupts.h), which leaves no time for anything else: returns a number for
// DisarmForcedEndRemoval (-1 where the system has no such way, or all places are taken).
// Disarmed before the file is closed or renamed.
int ArmForcedEndRemoval(const Folder& folder, const std::string& name, FileHandle file);
void DisarmForcedEndRemoval(int armed);
// Empties and removes the armed files; only what a signal handler may do.
void RemoveArmedFiles();

// A new temporary file in the system's folder for them, open for reading and writing (binary),
// which the system removes when it is closed or the program ends, however it ends; null with
// errno set when none can be made. (The Windows C library's tmpfile makes its files in the root
// of the drive, where a user may not write.)
std::FILE* OpenScratchFile();

// This process's id; and whether the process of an id is gone, as far as this host can tell
// (false while it runs, and where the system cannot say).
unsigned long ProcessId();
bool ProcessGone(unsigned long id);
// The name of this host (empty where the system cannot tell).
std::string HostName();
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
// Writes up to size bytes (at most 1 GiB per call); *written says how many went. EAGAIN from a
// file whose writes never block (WaitForRoom); EINTR when a write that blocked was interrupted
// by a request to stop.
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
// Whether two paths name the same file (through links); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tolven::platform
