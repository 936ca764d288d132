// Desktop: the few window functions the Shade link needs, over whatever window system runs it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolven {

using WindowHandle = std::uintptr_t;  // 0 is no window
inline constexpr WindowHandle kNoWindow = 0;

// Message numbers as the window system defines them.
inline constexpr unsigned kWmSetText = 0x000C;
inline constexpr unsigned kWmCommand = 0x0111;
inline constexpr unsigned kBmSetCheck = 0x00F1;

class Desktop {
 public:
  virtual ~Desktop() = default;
  // The top-level window at the top of the Z order, or kNoWindow.
  virtual WindowHandle TopWindow() = 0;
  // The next top-level window below window in the Z order, or kNoWindow.
  virtual WindowHandle NextWindow(WindowHandle window) = 0;
  // The title of window as cp932 bytes.
  virtual std::string WindowText(WindowHandle window) = 0;
  // A top-level window whose whole title equals title, or kNoWindow.
  virtual WindowHandle FindWindowByTitle(std::string_view title) = 0;
  virtual bool IsWindowVisible(WindowHandle window) = 0;
  // The control of dialog with the given id, or kNoWindow.
  virtual WindowHandle DialogItem(WindowHandle dialog, int control_id) = 0;
  // Synchronous: returns when the receiving window has handled the message. For kWmSetText,
  // lparam is the address of a zero-terminated cp932 text.
  virtual std::intptr_t SendMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                                    std::intptr_t lparam) = 0;
  // Queued: returns at once.
  virtual bool PostMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                           std::intptr_t lparam) = 0;
};

}  // namespace tolven
