// The file system on Windows: CreateFileA, WriteFile and MoveFileExA, with paths in the ANSI
// code page like every text of the program. Win32 errors are told as the errno values that
// mean the same, so the messages read as on POSIX.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/file_system.h"

namespace tolven::platform {
namespace {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return EISDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

int LastErrno() { return ErrnoOf(::GetLastError()); }

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

// For writing only, shared with nobody while it is open: no other program opens the file during
// an export.
int Open(const std::string& path, DWORD disposition, FileHandle* file) {
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  *file = FromHandle(handle);
  return handle == INVALID_HANDLE_VALUE ? LastErrno() : 0;
}

// Where the last part of path begins: after its last separator, or the colon of a drive,
// stepping over double-byte characters, whose second byte may be a backslash's.
std::size_t LastPartAt(const std::string& path) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (::IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\' || c == '/' || (c == ':' && i == 1)) {
      at = i + 1;
    }
  }
  return at;
}

// Whether path names a device rather than a file: a path in the device namespace (\\.\NUL,
// \\.\COM1, \\.\pipe\...), or a reserved DOS device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9) in any letter case, with or without an extension or trailing spaces ("nul.txt"),
// which names that device in every folder.
bool NamesADevice(const std::string& path) {
  if (path.size() > 4 && (path[0] == '\\' || path[0] == '/') &&
      (path[1] == '\\' || path[1] == '/') && path[2] == '.' &&
      (path[3] == '\\' || path[3] == '/')) {
    return true;
  }
  std::string base = path.substr(LastPartAt(path));
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

int InspectPath(const std::string& path, PathInfo* info) {
  *info = {};
  // A device is written in place, as a plain open would; it has no folder to stage a file in.
  if (NamesADevice(path)) {
    info->kind = PathKind::kOther;
    return 0;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    info->kind = PathKind::kFolder;
  } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
    info->kind = PathKind::kOther;
  } else {
    info->kind = PathKind::kRegular;
    info->writable = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    if (!info->writable) return EACCES;
  }
  return 0;
}

std::string ResolvedPath(const std::string& path) { return path; }

FileHandle StandardOutput() { return FromHandle(::GetStdHandle(STD_OUTPUT_HANDLE)); }

FileHandle StandardOutputForWriting(bool* owned) {
  *owned = false;
  return StandardOutput();
}

int OpenInPlace(const std::string& path, FileHandle* file) {
  return Open(path, OPEN_EXISTING, file);
}

int WaitForRoom(FileHandle) { return 0; }  // writes block here; none returns EAGAIN

int OpenFolderOf(const std::string& path, Folder* folder, std::string* name) {
  *folder = Folder{};
  const std::size_t end = LastPartAt(path);
  folder->prefix = path.substr(0, end);
  *name = path.substr(end);
  const std::string named = folder->prefix.empty() ? "." : folder->prefix;
  const DWORD attributes = ::GetFileAttributesA(named.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  folder->open = true;
  return 0;
}

void CloseFolder(Folder* folder) { *folder = Folder{}; }

std::string PathIn(const Folder& folder, const std::string& name) { return folder.prefix + name; }

std::vector<std::string> NamesIn(const Folder& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE search = ::FindFirstFileA(PathIn(folder, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.emplace_back(found.cFileName);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return names;
}

int CreateNewFileIn(const Folder& folder, const std::string& name, FileHandle* file) {
  return Open(PathIn(folder, name), CREATE_NEW, file);
}

int PutInPlaceIn(const Folder& folder, const std::string& from, const std::string& to) {
  return ::MoveFileExA(PathIn(folder, from).c_str(), PathIn(folder, to).c_str(),
                       MOVEFILE_REPLACE_EXISTING)
             ? 0
             : LastErrno();
}

int RemoveFileIn(const Folder& folder, const std::string& name) {
  return ::DeleteFileA(PathIn(folder, name).c_str()) ? 0 : LastErrno();
}

// Windows removes no open file; the next export to the folder removes what is left.
int ArmForcedEndRemoval(const Folder&, const std::string&, FileHandle) { return -1; }
void DisarmForcedEndRemoval(int) {}
void RemoveArmedFiles() {}

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

bool ProcessGone(unsigned long id) {
  const HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  ::CloseHandle(process);
  return ended;
}

std::FILE* OpenScratchFile() {
  // A unique name in the user's temporary folder (GetTempFileNameW makes the file), opened again
  // to be deleted when its last handle closes: the system closes that as the process ends.
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || ::GetTempFileNameW(folder, L"tlv", 0, name) == 0) {
    errno = LastErrno();
    return nullptr;
  }
  const HANDLE handle = ::CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = LastErrno();
    ::DeleteFileW(name);
    return nullptr;
  }
  const int descriptor =
      ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (descriptor == -1) {
    ::CloseHandle(handle);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* file = ::_fdopen(descriptor, "w+b");
  if (file == nullptr) ::_close(descriptor);
  return file;
}

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!::GetComputerNameA(name, &size)) return {};
  return std::string(name, size);
}

void KeepPermissions(FileHandle, const PathInfo&) {}  // the new file's default rights serve

void EnlargePipe(FileHandle) {}  // a pipe's buffer is set by whoever creates it

// NTFS allocates ahead well enough by itself.
bool ReserveBlocks(FileHandle, std::uint64_t, std::uint64_t) { return false; }

int TruncateTo(FileHandle file, std::uint64_t size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(ToHandle(file), end, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(ToHandle(file))) {
    return LastErrno();
  }
  return 0;
}

int WriteSome(FileHandle file, const char* data, std::size_t size, std::size_t* written) {
  DWORD done = 0;
  const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
  if (!::WriteFile(ToHandle(file), data, piece, &done, nullptr)) {
    *written = 0;
    return LastErrno();
  }
  *written = done;
  return 0;
}

// Windows gathers writes only for unbuffered files: the two parts go one after the other.
int WriteSomeOfTwo(FileHandle file, const char* first, std::size_t first_size, const char* second,
                   std::size_t second_size, std::size_t* written) {
  if (const int failed = WriteSome(file, first, first_size, written);
      failed != 0 || *written < first_size || second_size == 0) {
    return failed;
  }
  std::size_t more = 0;
  const int failed = WriteSome(file, second, second_size, &more);
  *written += more;
  return failed;
}

int WriteAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) {
  while (size > 0) {
    // A synchronous handle writes at the offset an OVERLAPPED gives (and moves its pointer).
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
    if (!::WriteFile(ToHandle(file), data, piece, &done, &at)) return LastErrno();
    if (done == 0) return ENOSPC;
    data += done;
    size -= done;
    offset += done;
  }
  return 0;
}

bool OpenSpliceChannel(SpliceChannel*) { return false; }
void CloseSpliceChannel(SpliceChannel*) {}
int SpliceSome(const SpliceChannel&, FileHandle, const char*, std::size_t, const char*, std::size_t,
               std::size_t, std::size_t* written) {
  *written = 0;
  return ENOSYS;
}

int CloseFile(FileHandle file) { return ::CloseHandle(ToHandle(file)) ? 0 : LastErrno(); }

bool SameFile(const std::string& a, const std::string& b) {
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    // Asking needs no rights on the file and leaves it open to everybody.
    const HANDLE handle =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = ::GetFileInformationByHandle(handle, info) != FALSE;
    ::CloseHandle(handle);
    return known;
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!identify(a, &ia) || !identify(b, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

std::filesystem::path FileSystemPath(const std::string& path) {
  if (path.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                          length);
  }
  return wide;
}

std::filesystem::path FileSystemPathOfUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          length);
  }
  return wide;
}

std::string NativePathOf(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string native(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), native.data(),
                          length, nullptr, nullptr);
  }
  return native;
}

}  // namespace tolven::platform
