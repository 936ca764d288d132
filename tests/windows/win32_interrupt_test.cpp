// Stopping tolven-convert.exe from its console: Ctrl-C acts as the Abort button, so the
// conversion still ends with a well-formed file.
#include <windows.h>
// Needs <windows.h> first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/interrupts.h"
#include "win32_test_support.h"

namespace tolven::win32test {
namespace {

constexpr char kOpening[] = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
constexpr char kClosing[] = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

bool Framed(const std::string& dxf) {
  const std::string opening = kOpening, closing = kClosing;
  return dxf.size() > opening.size() + closing.size() && dxf.rfind(opening, 0) == 0 &&
         dxf.compare(dxf.size() - closing.size(), closing.size(), closing) == 0;
}

// A console of the test's own, which the control events travel through (the one the test was
// started with may be a pipe's).
void EnsureConsole() {
  static const bool made = [] {
    ::FreeConsole();
    return ::AllocConsole() != FALSE;
  }();
  ASSERT_TRUE(made) << ::GetLastError();
}

TEST(Interrupts, CtrlCReachesTheFlag) {
  EnsureConsole();
  platform::RouteInterruptsToFlag();
  EXPECT_FALSE(platform::InterruptRequested());
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  // The system runs the handler on a thread of its own.
  EXPECT_TRUE(WaitUntil([] { return platform::InterruptRequested(); }));
}

// The test itself lets a Ctrl-C pass: it is meant for the program it started.
BOOL WINAPI SwallowControl(DWORD) { return TRUE; }

TEST(TolvenConvertExe, CtrlCEndsTheConversionWithAWellFormedFile) {
  EnsureConsole();
  ASSERT_TRUE(::SetConsoleCtrlHandler(&SwallowControl, TRUE));
  TempFolder temp;
  const std::string complete = temp.File("complete.dxf");
  const std::string interrupted = temp.File("interrupted.dxf");
  std::vector<std::string> arguments = {"-q", "-o", complete};
  for (const std::string& tile : RidgeTiles()) arguments.push_back(tile);
  ASSERT_EQ(RunProgram(TOLVEN_CONVERT_EXE, arguments), 0);

  arguments[2] = interrupted;
  ChildProcess convert(TOLVEN_CONVERT_EXE, arguments);
  ASSERT_TRUE(convert.started());
  // Once the new file exists beside the output, the handler is in place and the output runs.
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
      if (entry.path().filename().string().rfind(".tolven-", 0) == 0) return true;
    }
    return convert.Wait(std::chrono::milliseconds(0)) != -1;
  }));
  // To every program of the console, as a Ctrl-C typed into it.
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  EXPECT_EQ(convert.Wait(std::chrono::seconds(60)), 1) << "ended as interrupted";
  const std::string written = ReadFileBytes(interrupted);
  EXPECT_TRUE(Framed(written));
  EXPECT_LT(written.size(), ReadFileBytes(complete).size());
}

}  // namespace
}  // namespace tolven::win32test
