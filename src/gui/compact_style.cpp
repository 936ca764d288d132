#include "gui/compact_style.h"

#include <wx/platform.h>

#include <string>

#if defined(__WXGTK3__)
#include <dlfcn.h>
#endif

#include "gui/elevation_app.h"

namespace tolven::gui {

#if defined(__WXGTK3__)
namespace {

// GTK is loaded by the toolkit already; its functions are looked up rather than linked, so the
// build needs no GTK headers.
using CssProviderNew = void* (*)();
using CssProviderLoadFromData = int (*)(void* provider, const char* data, long length,
                                        void** error);
using ScreenGetDefault = void* (*)();
using AddProviderForScreen = void (*)(void* screen, void* provider, unsigned priority);
constexpr unsigned kPriorityApplication = 600;  // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION

template <typename Function>
Function Lookup(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

std::string CompactCss(const DialogUnits& units) {
  const int bar = units.Y(14) - 2;  // the progress bar inside its border
  std::string css;
  // No state-change animations: each one repaints the window for a fifth of a second, which
  // slows an export that has just switched its buttons.
  css += "* { transition: none; }\n";
  css += "button { min-height: 0; min-width: 0; padding: 0 4px; }\n";
  css += "entry { min-height: 0; min-width: 0; padding: 0 3px; }\n";
  css += "combobox entry { padding: 0 2px; }\n";
  css += "combobox button { min-width: 0; padding: 0 1px; }\n";
  css += "radiobutton { min-height: 0; padding: 0; }\n";
  css += "radiobutton radio { min-width: 11px; min-height: 11px; margin: 0 3px 0 0; }\n";
  css += "progressbar trough, progressbar progress { min-height: " + std::to_string(bar) +
         "px; border-radius: 0; }\n";
  css += "progressbar trough { border-width: 1px; }\n";
  return css;
}

}  // namespace

void ApplyCompactStyle(const DialogUnits& units) {
  static bool applied = false;
  if (applied) return;
  applied = true;
  const auto provider_new = Lookup<CssProviderNew>("gtk_css_provider_new");
  const auto load = Lookup<CssProviderLoadFromData>("gtk_css_provider_load_from_data");
  const auto screen_default = Lookup<ScreenGetDefault>("gdk_screen_get_default");
  const auto add = Lookup<AddProviderForScreen>("gtk_style_context_add_provider_for_screen");
  if (!provider_new || !load || !screen_default || !add) return;
  void* screen = screen_default();
  if (screen == nullptr) return;
  // The provider lives as long as the screen holds it, that is for the whole program.
  void* provider = provider_new();
  const std::string css = CompactCss(units);
  load(provider, css.c_str(), static_cast<long>(css.size()), nullptr);
  add(screen, provider, kPriorityApplication);
}

#else

void ApplyCompactStyle(const DialogUnits&) {}

#endif

}  // namespace tolven::gui
