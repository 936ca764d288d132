// Win32Toolkit: what the event pump asks of the thread's Win32 message queue. The pump itself (one
// message per call at most, next to nothing when nothing is pending) is the toolkit-neutral
// EventPump that the wxWidgets dialog uses too.
#pragma once

#include "app/event_pump.h"

namespace tolven::win32gui {

class Win32Toolkit : public EventPump::Toolkit {
 public:
  // A message waits in the thread's queue (PeekMessage without taking it).
  bool Pending() override;
  // Takes the message and hands it to its window (TranslateMessage, DispatchMessage); WM_QUIT is
  // taken, not dispatched.
  void DispatchOne() override;
  // Win32 has no queue of the program's own beside the thread's messages.
  bool HasQueued() override { return false; }
  void ProcessQueued() override {}
};

}  // namespace tolven::win32gui
