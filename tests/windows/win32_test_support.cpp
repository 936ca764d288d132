/*
 * Gives the tests temporary folders, child processes, window access and sample paths. A child's
 * command line is built from quoted arguments, and its process handle stays with the object until
 * destruction, which ends a child still running. Waiting on a child blocks the calling thread,
 * whereas waiting on a condition polls and keeps that thread's messages moving.
 */
#include "win32_test_support.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace tolven::win32test {
namespace {

// One argument quoted for CommandLineToArgvW and the C runtime: backslashes before a quote are
// doubled, quotes escaped.
std::string Quoted(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3: two stand for the backslash, the third
    // escapes the quote. Before other characters the count is unchanged.
    if (c == '"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

std::string SampleFolder(const char* set) {
  std::string folder = std::filesystem::path(TOLVEN_SOURCE_DIR "/samples/").append(set).string();
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  return folder + "\\";
}

}  // namespace

TempFolder::TempFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("tolven-test-" + std::to_string(random()));
    std::error_code error;
    // False for a folder that already exists, so another test's folder is never adopted; the next
    // random number is tried instead.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           DWORD creation_flags) {
  std::string command_line = Quoted(program);
  for (const std::string& argument : arguments) command_line += " " + Quoted(argument);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // On failure process_ stays null, which started() reports and both Wait and the destructor
  // check.
  if (::CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                       creation_flags, nullptr, nullptr, &startup, &info)) {
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
  }
}

ChildProcess::~ChildProcess() {
  if (process_ == nullptr) return;
  // A zero timeout only asks whether the program still runs. Termination is asynchronous, hence
  // the second wait, up to five seconds, before the handle is closed.
  if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_, 99);
    ::WaitForSingleObject(process_, 5000);
  }
  ::CloseHandle(process_);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (process_ == nullptr) return -1;
  if (::WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               std::chrono::milliseconds timeout) {
  ChildProcess child(program, arguments);
  return child.Wait(timeout);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so it is tried at least once even with a zero
  // timeout.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    DrainMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void DrainMessages(HWND dialog) {
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    // IsDialogMessageA has already dispatched a message it accepts; dispatching it again would
    // handle it twice.
    if (dialog != nullptr && ::IsDialogMessageA(dialog, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
}

std::string WindowText(HWND window) {
  const int length = ::GetWindowTextLengthA(window);
  // The extra byte holds the terminator: a length of 5 needs a 6-byte buffer, and the resize then
  // keeps only the bytes copied.
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  const int copied = ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

std::vector<std::string> RidgeTiles() {
  const std::string folder = SampleFolder("ridge-2x2");
  // In the order a user might pick them; the dialog sorts them.
  return {folder + "533935.mem", folder + "533946.mem", folder + "533945.mem",
          folder + "533936.mem"};
}

std::vector<std::string> CoastTiles() { return {SampleFolder("coast-1x1") + "503366.mem"}; }

}  // namespace tolven::win32test
