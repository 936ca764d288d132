#include "shade/win32_desktop.h"

// After our own headers: <windows.h> turns SendMessage and PostMessage into macros, which must not
// rename the Desktop interface's members.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef SendMessage
#undef PostMessage

#include <vector>

namespace tolven {

namespace {

HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle ToHandle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

}  // namespace

WindowHandle Win32Desktop::TopWindow() { return ToHandle(::FindWindowA(nullptr, nullptr)); }

WindowHandle Win32Desktop::NextWindow(WindowHandle window) {
  return ToHandle(::GetWindow(ToHwnd(window), GW_HWNDNEXT));
}

std::string Win32Desktop::WindowText(WindowHandle window) {
  // The length may be larger than the text (it can count a multibyte text generously), never
  // smaller; the copy says how much it really wrote.
  const int length = ::GetWindowTextLengthA(ToHwnd(window));
  if (length <= 0) return {};
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  const int copied =
      ::GetWindowTextA(ToHwnd(window), buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), copied > 0 ? static_cast<std::size_t>(copied) : 0);
}

WindowHandle Win32Desktop::FindWindowByTitle(std::string_view title) {
  const std::string zero_terminated(title);
  return ToHandle(::FindWindowA(nullptr, zero_terminated.c_str()));
}

bool Win32Desktop::IsWindowVisible(WindowHandle window) {
  return ::IsWindowVisible(ToHwnd(window)) != FALSE;
}

WindowHandle Win32Desktop::DialogItem(WindowHandle dialog, int control_id) {
  return ToHandle(::GetDlgItem(ToHwnd(dialog), control_id));
}

std::intptr_t Win32Desktop::SendMessage(WindowHandle window, unsigned message,
                                        std::uintptr_t wparam, std::intptr_t lparam) {
  return static_cast<std::intptr_t>(::SendMessageA(
      ToHwnd(window), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)));
}

bool Win32Desktop::PostMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                               std::intptr_t lparam) {
  return ::PostMessageA(ToHwnd(window), message, static_cast<WPARAM>(wparam),
                        static_cast<LPARAM>(lparam)) != FALSE;
}

}  // namespace tolven
