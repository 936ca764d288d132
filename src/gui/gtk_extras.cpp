/*
 * Adjusts GTK widgets behind wxWidgets controls through functions found by name at run time. Each
 * function looks up what it needs on every call and tests the pointers before use, so a missing
 * symbol costs only the step that depends on it.
 */
#include "gui/gtk_extras.h"

#include <wx/platform.h>
#include <wx/window.h>

#if defined(__WXGTK3__)
#include <dlfcn.h>
#endif

namespace tolven::gui {

#if defined(__WXGTK3__)
namespace {

// GTK is loaded by the toolkit already; its functions are looked up rather than linked, so the
// build needs no GTK headers.
template <typename Function>
Function Lookup(const char* name) {
  // Yields null for an unknown name. Nothing checks Function against the real C signature, so the
  // two must be matched by hand.
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

using Widget = void;
// Neither mask may include bit 0, GDK's "all" flag, which turns the other bits into exclusions.
constexpr int kDecorBorder = 1 << 1;  // GDK_DECOR_BORDER
constexpr int kDecorTitle = 1 << 3;   // GDK_DECOR_TITLE
constexpr int kFuncMove = 1 << 2;     // GDK_FUNC_MOVE

bool IsScrolledWindow(Widget* widget) {
  const auto type = Lookup<unsigned long (*)()>("gtk_scrolled_window_get_type");
  const auto is_a = Lookup<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
  return type != nullptr && is_a != nullptr && widget != nullptr && is_a(widget, type()) != 0;
}

}  // namespace

int NaturalWidth(wxWindow* control) {
  const auto preferred = Lookup<void (*)(Widget*, int*, int*)>("gtk_widget_get_preferred_width");
  Widget* widget = control->GetHandle();
  if (preferred == nullptr || widget == nullptr) return control->GetBestSize().x;
  int minimum = 0;
  int natural = 0;
  preferred(widget, &minimum, &natural);
  return natural;
}

// The decoration hints belong to the GDK window, which exists only once the widget is realized,
// hence the forced realize. The function hints go last because gtk_window_set_deletable writes the
// same hints and would replace them.
void RequestCaptionOnly(wxWindow* top_level) {
  const auto realize = Lookup<void (*)(Widget*)>("gtk_widget_realize");
  const auto get_window = Lookup<void* (*)(Widget*)>("gtk_widget_get_window");
  const auto set_deletable = Lookup<void (*)(Widget*, int)>("gtk_window_set_deletable");
  const auto decorations = Lookup<void (*)(void*, int)>("gdk_window_set_decorations");
  const auto functions = Lookup<void (*)(void*, int)>("gdk_window_set_functions");
  Widget* widget = top_level->GetHandle();
  if (widget == nullptr || realize == nullptr || get_window == nullptr) return;
  if (set_deletable != nullptr) set_deletable(widget, 0);
  realize(widget);
  void* window = get_window(widget);
  if (window == nullptr) return;
  if (decorations != nullptr) decorations(window, kDecorBorder | kDecorTitle);
  if (functions != nullptr) functions(window, kFuncMove);
}

// Walks the whole tree of children, testing each widget's type first because GTK rejects the call
// on anything but a scrolled window. Children added later are not covered.
void ShowScrollBarsAlways(wxWindow* window) {
  const auto set_overlay =
      Lookup<void (*)(Widget*, int)>("gtk_scrolled_window_set_overlay_scrolling");
  if (set_overlay == nullptr) return;
  if (IsScrolledWindow(window->GetHandle())) set_overlay(window->GetHandle(), 0);
  for (wxWindow* child : window->GetChildren()) ShowScrollBarsAlways(child);
}

#else

// The same three signatures as above, so callers such as FitCaption need no platform test.
int NaturalWidth(wxWindow* control) { return control->GetBestSize().x; }
void RequestCaptionOnly(wxWindow*) {}
void ShowScrollBarsAlways(wxWindow*) {}

#endif

}  // namespace tolven::gui
