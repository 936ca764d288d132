// EmptyDesktop: a desktop with no windows at all, so the Shade link finds no Shade and says so.
// For a build without a window-system desktop, and for tests where Shade is not running.
#pragma once

#include "shade/desktop.h"

namespace tolven {

class EmptyDesktop : public Desktop {
 public:
  WindowHandle TopWindow() override { return kNoWindow; }
  WindowHandle NextWindow(WindowHandle) override { return kNoWindow; }
  std::string WindowText(WindowHandle) override { return {}; }
  WindowHandle FindWindowByTitle(std::string_view) override { return kNoWindow; }
  bool IsWindowVisible(WindowHandle) override { return false; }
  WindowHandle DialogItem(WindowHandle, int) override { return kNoWindow; }
  std::intptr_t SendMessage(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) override {
    return 0;
  }
  bool PostMessage(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) override { return false; }
};

}  // namespace tolven
