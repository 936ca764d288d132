/*
 * Answers the Desktop interface from wxWidgets' list of live top-level windows. A handle is a
 * window's address as an opaque value; it is compared with the addresses of living windows and
 * never dereferenced, so a stale handle yields no window, empty text or false. Find does this
 * lookup for the methods that need the window itself.
 */
#include "gui/wx_desktop.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include "text/cp932.h"

namespace tolven::gui {

namespace {

WindowHandle HandleOf(const wxWindow* window) { return reinterpret_cast<WindowHandle>(window); }

bool IsTopLevel(WindowHandle window) {
  for (const wxWindow* top : wxTopLevelWindows) {
    if (HandleOf(top) == window) return true;
  }
  return false;
}

// Searches depth first: each window is compared before its children, and the first match ends the
// search.
wxWindow* FindAmong(const wxWindowList& windows, WindowHandle window) {
  for (wxWindow* candidate : windows) {
    if (HandleOf(candidate) == window) return candidate;
    if (wxWindow* found = FindAmong(candidate->GetChildren(), window)) return found;
  }
  return nullptr;
}

std::string TitleOf(const wxWindow& window) {
  // A top-level window keeps its caption as a title; a control keeps its text as a label.
  const wxString label = window.IsTopLevel()
                             ? static_cast<const wxTopLevelWindow&>(window).GetTitle()
                             : window.GetLabel();
  const wxScopedCharBuffer utf8 = label.utf8_str();
  return Utf8ToCp932(std::string_view(utf8.data(), utf8.length()));
}

}  // namespace

wxWindow* WxDesktop::Find(WindowHandle window) {
  if (window == kNoWindow) return nullptr;
  for (wxWindow* top : wxTopLevelWindows) {
    if (HandleOf(top) == window) return top;
  }
  // Reached only when no top-level window matches, so this pass finds the controls inside them.
  return FindAmong(wxTopLevelWindows, window);
}

WindowHandle WxDesktop::TopWindow() {
  if (wxTopLevelWindows.empty()) return kNoWindow;
  return HandleOf(wxTopLevelWindows.GetFirst()->GetData());
}

WindowHandle WxDesktop::NextWindow(WindowHandle window) {
  for (auto node = wxTopLevelWindows.GetFirst(); node != nullptr; node = node->GetNext()) {
    if (HandleOf(node->GetData()) != window) continue;
    const auto next = node->GetNext();
    // The last window and a handle not in the list both give kNoWindow, which ends a caller's
    // walk.
    return next == nullptr ? kNoWindow : HandleOf(next->GetData());
  }
  return kNoWindow;
}

std::string WxDesktop::WindowText(WindowHandle window) {
  const wxWindow* found = Find(window);
  return found == nullptr ? std::string() : TitleOf(*found);
}

WindowHandle WxDesktop::FindWindowByTitle(std::string_view title) {
  for (const wxWindow* top : wxTopLevelWindows) {
    if (TitleOf(*top) == title) return HandleOf(top);
  }
  return kNoWindow;
}

bool WxDesktop::IsWindowVisible(WindowHandle window) {
  const wxWindow* found = Find(window);
  return found != nullptr && found->IsShownOnScreen();
}

WindowHandle WxDesktop::DialogItem(WindowHandle dialog, int control_id) {
  if (!IsTopLevel(dialog)) return kNoWindow;
  const wxWindow* control = Find(dialog)->FindWindow(static_cast<long>(control_id));
  // FindWindow also tests the window it starts from, so a dialog whose own id equals control_id
  // would come back as its own item.
  return control == nullptr || HandleOf(control) == dialog ? kNoWindow : HandleOf(control);
}

std::intptr_t WxDesktop::SendMessage(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) {
  return 0;
}

bool WxDesktop::PostMessage(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) { return false; }

}  // namespace tolven::gui
