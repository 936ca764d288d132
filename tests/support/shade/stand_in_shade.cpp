/*
 * Plays the receiving application through window procedures that one simulated thread runs as it
 * dispatches messages. A menu command sets a timer, the timer creates a dialog, and presses of
 * that dialog's buttons read the control texts back from the desktop into the transcript. Test
 * threads read the transcript and the point counter at the same time, so both are touched only
 * under mutex_. Handlers release that lock before they notify waiters or call into the desktop.
 */
#include "support/shade/stand_in_shade.h"

#include <algorithm>
#include <memory>

#include "shade/shade_link.h"

namespace tolven::testing {

namespace {

// WM_COMMAND carries the id in the low 16 bits of wparam and a notification code above them, so
// 0x00010001 still gives id 1.
int CommandId(const SimMessage& message) { return static_cast<int>(message.wparam & 0xFFFF); }

}  // namespace

// The windows of one dialog, shared by its procedures (a dialog may be opened more than once).
struct StandInShade::DialogControls {
  // Handles that the dialog's kind does not have stay kNoWindow.
  WindowHandle dialog = kNoWindow;
  WindowHandle name = kNoWindow;  // name dialog
  WindowHandle x = kNoWindow;     // coordinate dialog
  WindowHandle y = kNoWindow;
  WindowHandle z = kNoWindow;
};

// Each press of the point control is counted in exactly one of the three places, so 2 stray points
// and kept lines of 3 and 4 points give 9.
long long ShadeTranscript::PointCount() const {
  long long count = stray_points + dropped_points;
  for (const auto& line : lines) count += static_cast<long long>(line.size());
  return count;
}

bool ShadeTranscript::ReceivedCommand(int id) const {
  return std::any_of(commands.begin(), commands.end(),
                     [id](const ShadeMenuCommand& command) { return command.id == id; });
}

StandInShade::StandInShade(SimulatedDesktop& desktop, StandInShadeOptions options)
    : desktop_(desktop), options_(std::move(options)) {
  // The id has to exist before any window, because each window names its owning thread when it is
  // created.
  thread_id_ = desktop_.CreateThread();
  SimulatedDesktop::NewWindow settings;
  settings.title = options_.title;
  settings.visible = options_.main_window_visible;
  settings.thread = thread_id_;
  settings.placement = options_.placement;
  settings.procedure = [this](const SimMessage& message) { return OnMainWindow(message); };
  main_window_ = desktop_.CreateTopLevelWindow(std::move(settings));
  if (options_.name_dialog_open_at_start) CreateDialog(false, true);
  if (options_.coordinate_dialog_open_at_start) CreateDialog(true, true);
  // Started last, so dispatching begins only when main_window_ and the dialogs open at start are
  // in place; messages given earlier wait in the queue.
  thread_ = std::thread([this] { Run(); });
}

// Close makes DispatchNext return false, which ends Run; without it the join would wait forever.
// The thread is joined before the members its handlers use are destroyed.
StandInShade::~StandInShade() {
  Close();
  thread_.join();
}

void StandInShade::Run() {
  while (desktop_.DispatchNext(thread_id_)) {
  }
}

void StandInShade::Close() { desktop_.EndThread(thread_id_); }

ShadeTranscript StandInShade::transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

// Reads the running counter, which spares the caller a copy of the whole transcript.
long long StandInShade::PointCount() const {
  std::lock_guard lock(mutex_);
  return points_;
}

// The condition is tested before the first wait and commands are never removed, so a command that
// came earlier returns true at once.
bool StandInShade::WaitForCommand(int id, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return transcript_.ReceivedCommand(id); });
}

// Called without mutex_ held, so the callback may itself ask for transcript() or PointCount(). For
// a point it runs before the point is counted, for a check state after it is recorded.
void StandInShade::Trace(std::string_view text) const {
  if (options_.trace) options_.trace(text);
}

std::intptr_t StandInShade::OnMainWindow(const SimMessage& message) {
  if (message.message != kWmCommand) return 0;
  const int id = CommandId(message);
  {
    std::lock_guard lock(mutex_);
    transcript_.commands.push_back(ShadeMenuCommand{id, message.sent});
  }
  changed_.notify_all();
  // Opening only sets a timer, so a sent command returns to its sender before the dialog exists.
  if (id == ShadeNameDialogCommand) OpenDialog(false, options_.name_dialog, false);
  if (id == ShadeCoordinateDialogCommand) OpenDialog(true, options_.coordinate_dialog, false);
  return 0;
}

void StandInShade::OpenDialog(bool coordinate, DialogBehaviour behaviour, bool visible_now) {
  if (behaviour == DialogBehaviour::kNeverCreated) return;
  // With the default delays of 3 ms each, the dialog exists hidden after about 3 ms and is visible
  // after about 6 ms at the earliest. Both timers belong to the simulated thread, so ending it
  // drops them and nothing opens afterwards.
  desktop_.SetTimer(thread_id_, options_.dialog_delay, [this, coordinate, behaviour, visible_now] {
    const WindowHandle dialog = CreateDialog(coordinate, visible_now);
    if (behaviour == DialogBehaviour::kNormal && !visible_now) {
      desktop_.SetTimer(thread_id_, options_.show_delay,
                        [this, dialog] { desktop_.ShowWindow(dialog, true); });
    }
  });
}

WindowHandle StandInShade::CreateDialog(bool coordinate, bool visible) {
  // The procedure must be handed over before the handles are known. It therefore shares this
  // object, which is filled in below and lives as long as a procedure holds it.
  auto controls = std::make_shared<DialogControls>();
  SimulatedDesktop::NewWindow settings;
  settings.title = coordinate ? kShadeCoordinateDialogTitle : kShadeNameDialogTitle;
  settings.visible = false;  // shown once its controls exist
  settings.thread = thread_id_;
  settings.procedure = [this, controls, coordinate](const SimMessage& message) {
    return coordinate ? OnCoordinateDialog(message, *controls) : OnNameDialog(message, *controls);
  };
  controls->dialog = desktop_.CreateTopLevelWindow(std::move(settings));
  if (coordinate) {
    // Needs its own procedure because the desktop keeps only the last check state, while the
    // transcript wants each one in order. The text controls need none, since the desktop stores
    // their text.
    desktop_.CreateControl(controls->dialog, kShadeCheckControl, [this](const SimMessage& message) {
      if (message.message == kBmSetCheck) {
        {
          std::lock_guard lock(mutex_);
          transcript_.checks.push_back(static_cast<int>(message.wparam));
        }
        changed_.notify_all();
        Trace("check " + std::to_string(message.wparam));
      }
      return std::intptr_t{0};
    });
    controls->x = desktop_.CreateControl(controls->dialog, kShadeXControl);
    controls->y = desktop_.CreateControl(controls->dialog, kShadeYControl);
    controls->z = desktop_.CreateControl(controls->dialog, kShadeZControl);
    desktop_.CreateControl(controls->dialog, kShadeOkControl);
    desktop_.CreateControl(controls->dialog, kShadePointControl);
    desktop_.CreateControl(controls->dialog, kShadeLineControl);
  } else {
    controls->name = desktop_.CreateControl(controls->dialog, kShadeNameControl);
    desktop_.CreateControl(controls->dialog, kShadeOkControl);
  }
  if (visible) desktop_.ShowWindow(controls->dialog, true);
  return controls->dialog;
}

std::intptr_t StandInShade::OnNameDialog(const SimMessage& message,
                                         const DialogControls& controls) {
  if (message.message != kWmCommand || CommandId(message) != kShadeOkControl) return 0;
  // Read at the press, so of several texts set beforehand only the last is recorded. It must also
  // come before DestroyWindow, which takes the name control away with the dialog.
  std::string name = desktop_.WindowText(controls.name);
  Trace("name " + name);
  {
    std::lock_guard lock(mutex_);
    transcript_.names.push_back(std::move(name));
  }
  changed_.notify_all();
  desktop_.DestroyWindow(controls.dialog);
  return 0;
}

std::intptr_t StandInShade::OnCoordinateDialog(const SimMessage& message,
                                               const DialogControls& controls) {
  if (message.message != kWmCommand) return 0;
  bool close_now = false;
  switch (CommandId(message)) {
    case kShadeLineControl: {
      Trace("line");
      std::lock_guard lock(mutex_);
      transcript_.lines.emplace_back();
      break;
    }
    case kShadePointControl: {
      // The texts are fetched before the lock is taken, so mutex_ is not held during calls into
      // the desktop.
      ShadePoint point{desktop_.WindowText(controls.x), desktop_.WindowText(controls.y),
                       desktop_.WindowText(controls.z)};
      // Tested here as well as in Trace, so that a long transfer without tracing does not build a
      // string for each point.
      if (options_.trace) Trace("point " + point.x + " " + point.y + " " + point.z);
      std::lock_guard lock(mutex_);
      ++points_;
      // A point needs a line to belong to, so this test comes first: a point before any line is
      // stray even when points are not kept.
      if (transcript_.lines.empty()) {
        ++transcript_.stray_points;
      } else if (!options_.keep_points) {
        ++transcript_.dropped_points;
      } else {
        transcript_.lines.back().push_back(std::move(point));
      }
      // Stray and dropped points count too. With a limit of 3, the third press sets closed in the
      // same locked step that counts it, so no reader sees three points with closed still false.
      if (options_.close_after_points && points_ >= *options_.close_after_points) {
        transcript_.closed = true;
        close_now = true;
      }
      break;
    }
    case kShadeOkControl: {
      Trace("end");
      {
        std::lock_guard lock(mutex_);
        ++transcript_.ends;
      }
      desktop_.DestroyWindow(controls.dialog);
      break;
    }
    default:
      break;
  }
  changed_.notify_all();
  // Waits until the lock is released and the waiters are notified. This runs on the simulated
  // thread itself, so Run leaves its loop at the next DispatchNext.
  if (close_now) Close();
  return 0;
}

}  // namespace tolven::testing
