// Helpers of the Windows tests: a temporary folder, whole-file reads, child processes, and
// waiting for windows that another thread or process opens.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tolven::win32test {

// A folder of its own under the system's temporary folder, removed with its contents at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The full path of name in the folder, as the ANSI functions take it.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::string& path);

// A program started with its arguments (each quoted as the C runtime expects).
class ChildProcess {
 public:
  // creation_flags: of CreateProcess (CREATE_NEW_PROCESS_GROUP, ...).
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               DWORD creation_flags = 0);
  ~ChildProcess();  // ends the program if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool started() const { return process_ != nullptr; }
  // The exit code, or -1 when it did not end within timeout.
  int Wait(std::chrono::milliseconds timeout);
  DWORD id() const { return id_; }

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// Runs a program to its end; its exit code, or -1.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               std::chrono::milliseconds timeout = std::chrono::seconds(120));

// Polls condition (handling this thread's messages between polls) until it holds; false when
// timeout passed first.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Handles every message waiting for this thread (through IsDialogMessage for dialog).
void DrainMessages(HWND dialog = nullptr);

// A window's text through the ANSI function (cp932 bytes).
std::string WindowText(HWND window);

// The sample tiles of the source tree, full paths.
std::vector<std::string> RidgeTiles();
std::vector<std::string> CoastTiles();

}  // namespace tolven::win32test
