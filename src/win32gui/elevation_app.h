// CElevationApp: TOLVEN.EXE's start-up on Win32: the common controls, then the main dialog run
// modally over the Win32 desktop; when it ends, the program ends.
#pragma once

#include <windows.h>

namespace tolven::win32gui {

class CElevationApp {
 public:
  explicit CElevationApp(HINSTANCE instance) : instance_(instance) {}
  // Runs the main dialog to its end. Returns FALSE: there is no message loop after it.
  BOOL InitInstance();

 private:
  HINSTANCE instance_;
};

}  // namespace tolven::win32gui
