// TOLVEN.EXE: the main dialog on the Win32 dialog manager.
#include <windows.h>

#include "win32gui/elevation_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  tolven::win32gui::CElevationApp app(instance);
  app.InitInstance();
  return 0;
}
