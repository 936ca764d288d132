/*
 * Forwards the event pump's questions and steps to wxTheApp. Without an application nothing is
 * pending and the steps do nothing.
 */
#include "gui/wx_toolkit.h"

#include <wx/app.h>

namespace tolven::gui {

bool WxToolkit::Pending() { return wxTheApp != nullptr && wxTheApp->Pending(); }

void WxToolkit::DispatchOne() {
  if (wxTheApp != nullptr) wxTheApp->Dispatch();
}

bool WxToolkit::HasQueued() { return wxTheApp != nullptr && wxTheApp->HasPendingEvents(); }

void WxToolkit::ProcessQueued() {
  if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
}
}  // namespace tolven::gui
