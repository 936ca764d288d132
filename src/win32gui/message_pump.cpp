/*
 * Peeks at and takes messages for all windows of the calling thread; DispatchOne blocks on an
 * empty queue, so Pending comes first.
 */
#include "win32gui/message_pump.h"

#include <windows.h>

namespace tolven::win32gui {

bool Win32Toolkit::Pending() {
  MSG message;
  return ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

void Win32Toolkit::DispatchOne() {
  MSG message;
  if (::GetMessageA(&message, nullptr, 0, 0) <= 0) return;  // WM_QUIT: taken, not dispatched
  ::TranslateMessage(&message);
  ::DispatchMessageA(&message);
}

}  // namespace tolven::win32gui
