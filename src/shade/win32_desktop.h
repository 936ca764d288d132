// Win32Desktop: the Shade link's desktop on Windows, over the window functions of the Win32 user
// interface (the ANSI forms, so every title and text is in the system's code page, cp932).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shade/desktop.h"

namespace tolven {

class Win32Desktop : public Desktop {
 public:
  // FindWindow with neither class nor title: the top-level window at the top of the Z order.
  WindowHandle TopWindow() override;
  // GetWindow with GW_HWNDNEXT.
  WindowHandle NextWindow(WindowHandle window) override;
  // GetWindowTextA, whatever the title's length.
  std::string WindowText(WindowHandle window) override;
  // FindWindowA with a title and no class.
  WindowHandle FindWindowByTitle(std::string_view title) override;
  bool IsWindowVisible(WindowHandle window) override;
  // GetDlgItem.
  WindowHandle DialogItem(WindowHandle dialog, int control_id) override;
  // SendMessageA: the system carries a WM_SETTEXT text into the receiving process.
  std::intptr_t SendMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                            std::intptr_t lparam) override;
  // PostMessageA.
  bool PostMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                   std::intptr_t lparam) override;
};

}  // namespace tolven
