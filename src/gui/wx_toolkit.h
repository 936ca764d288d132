// WxToolkit: what the event pump asks of the running wxWidgets application.
#pragma once

#include "app/event_pump.h"

namespace tolven::gui {

// The toolkit of the running wxWidgets application (wxTheApp, within an active event loop).
class WxToolkit : public EventPump::Toolkit {
 public:
  bool Pending() override;
  void DispatchOne() override;
  bool HasQueued() override;
  void ProcessQueued() override;
};

}  // namespace tolven::gui
