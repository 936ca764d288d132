// The terminal's requests to stop, routed to a flag that a long output tests after every point:
// Ctrl-C everywhere, SIGTERM and SIGHUP on POSIX, Ctrl-Break and closing the console window on
// Windows. A second request of the same kind ends the program at once. POSIX and Win32 each
// implement it (interrupts_posix.cpp, interrupts_win32.cpp); the build picks one.
#pragma once

namespace tolven::platform {

// Installs the handlers. Also makes a closed pipe and a file size limit write errors (reported
// like a full disk) instead of a silent end, where the system has those signals.
void RouteInterruptsToFlag();
// Whether a request to stop has come. Cheap: one load.
bool InterruptRequested();

}  // namespace tolven::platform
