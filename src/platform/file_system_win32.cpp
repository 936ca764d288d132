// The file system on Windows: CreateFileA, WriteFile and MoveFileExA, with paths in the ANSI
// code page like every text of the program. Win32 errors are told as the errno values that
// mean the same, so the messages read as on POSIX.
#include <windows.h>

#include <algorithm>
#include <cerrno>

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

}  // namespace

int InspectPath(const std::string& path, PathInfo* info) {
  *info = {};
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

int OpenInPlace(const std::string& path, FileHandle* file) {
  return Open(path, OPEN_EXISTING, file);
}

int CreateNewFile(const std::string& path, FileHandle* file) {
  return Open(path, CREATE_NEW, file);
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

int PutInPlace(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : LastErrno();
}

void RemoveFile(const std::string& path) { ::DeleteFileA(path.c_str()); }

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
