// Interrupts on Windows: the console's control handler (SetConsoleCtrlHandler), which the system
// runs on a thread of its own.
#include <windows.h>

#include <atomic>

#include "platform/interrupts.h"

namespace tolven::platform {
namespace {

std::atomic<bool> g_interrupted{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // FALSE hands the second request on to the default handler, which ends the program.
      return g_interrupted.exchange(true) ? FALSE : TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the program once this returns: give the output a moment to finish its
      // file well formed.
      g_interrupted = true;
      ::Sleep(3000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void RouteInterruptsToFlag() { ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE); }

bool InterruptRequested() { return g_interrupted.load(std::memory_order_relaxed); }

}  // namespace tolven::platform
