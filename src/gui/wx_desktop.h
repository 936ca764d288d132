// WxDesktop: the Shade link's desktop on wxWidgets, made of TOLVEN's own top-level windows.
//
// The transfer to Shade speaks Win32 window messages to another program's windows; a toolkit
// desktop on Linux cannot reach other programs' windows that way, so it offers only the windows
// of this program. None of them is titled "... - Shade", so "Shade 作成" finds no Shade and says
// "Shadeが起動していない". Titles are given as cp932, like every text of the core.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shade/desktop.h"

class wxWindow;

namespace tolven::gui {

class WxDesktop : public Desktop {
 public:
  // The toolkit's list of top-level windows, in its own order (it keeps no Z order).
  WindowHandle TopWindow() override;
  WindowHandle NextWindow(WindowHandle window) override;
  std::string WindowText(WindowHandle window) override;
  WindowHandle FindWindowByTitle(std::string_view title) override;
  bool IsWindowVisible(WindowHandle window) override;
  WindowHandle DialogItem(WindowHandle dialog, int control_id) override;
  // The program's own windows take no Win32 messages: a send reaches nothing and gives 0, a post
  // is refused.
  std::intptr_t SendMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                            std::intptr_t lparam) override;
  bool PostMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                   std::intptr_t lparam) override;

 private:
  // The live window behind a handle (a top-level window or one of its descendants), or nullptr:
  // a handle is never trusted as a pointer before it is found among the living windows.
  static wxWindow* Find(WindowHandle window);
};

}  // namespace tolven::gui
