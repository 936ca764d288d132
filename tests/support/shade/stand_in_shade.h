// StandInShade: a stand-in for the Shade application on a SimulatedDesktop, for the link's tests
// and shade-trace.
//
// It runs on its own thread with a main window titled like "terrain - Shade" and behaves as the
// link expects of Shade: command 32874 opens the "名前" dialog and 33372 the "座標値の数値入力"
// dialog, each created a little later and first hidden, then shown. It records what it is given:
// the menu commands, the name as control 1023 holds it when control 1 of the name dialog is
// pressed, every check state set on control 1198, a new line for every press of 1202 and a point
// of the X, Y and Z texts as they stand at every press of 1200, and the presses of the coordinate
// dialog's control 1, which close that dialog. It can be told to close itself mid-transfer, to
// never create or never show a dialog, or to start with a dialog already open.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/shade/simulated_desktop.h"

namespace tolven::testing {

enum class DialogBehaviour {
  kNormal,        // created after dialog_delay, shown show_delay later
  kNeverCreated,  // the command is received and nothing comes of it
  kNeverVisible,  // the window is created and stays hidden
};

struct StandInShadeOptions {
  std::string title = "terrain - Shade";
  bool main_window_visible = true;
  SimulatedDesktop::Placement placement = SimulatedDesktop::Placement::kTop;
  std::chrono::milliseconds dialog_delay{3};  // from the command to the dialog's window
  std::chrono::milliseconds show_delay{3};    // from the window to its becoming visible
  DialogBehaviour name_dialog = DialogBehaviour::kNormal;
  DialogBehaviour coordinate_dialog = DialogBehaviour::kNormal;
  bool name_dialog_open_at_start = false;        // "名前" exists (visible) from the start
  bool coordinate_dialog_open_at_start = false;  // "座標値の数値入力" likewise
  // Closes itself (every window gone, its thread ended) right after receiving this many points.
  std::optional<long long> close_after_points;
  // Called on Shade's thread with one line of text for everything received, as it arrives:
  // "name TEXT", "check N", "line", "point X Y Z" (the texts as Shade read them) and "end".
  std::function<void(std::string_view)> trace;
  // false: points are counted but not kept (a long transfer traced to a stream).
  bool keep_points = true;
};

struct ShadePoint {
  std::string x, y, z;
  bool operator==(const ShadePoint&) const = default;
};

struct ShadeMenuCommand {
  int id = 0;
  bool sent = false;  // false: posted
  bool operator==(const ShadeMenuCommand&) const = default;
};

// What the stand-in received, in the order it arrived.
struct ShadeTranscript {
  std::vector<ShadeMenuCommand> commands;      // WM_COMMAND to the main window
  std::vector<std::string> names;              // one per accepted name dialog
  std::vector<int> checks;                     // every BM_SETCHECK of control 1198
  std::vector<std::vector<ShadePoint>> lines;  // one per press of 1202, with its points
  long long stray_points = 0;                  // presses of 1200 before any press of 1202
  long long dropped_points = 0;                // points counted but not kept (keep_points false)
  int ends = 0;                                // presses of the coordinate dialog's control 1
  bool closed = false;                         // it closed itself mid-transfer

  long long PointCount() const;
  bool ReceivedCommand(int id) const;
};

class StandInShade {
 public:
  StandInShade(SimulatedDesktop& desktop, StandInShadeOptions options = {});
  ~StandInShade();  // closes the windows and joins the thread
  StandInShade(const StandInShade&) = delete;
  StandInShade& operator=(const StandInShade&) = delete;

  WindowHandle main_window() const { return main_window_; }
  // A copy of what has been received so far.
  ShadeTranscript transcript() const;
  // The points received so far (cheap: tests may ask after every point).
  long long PointCount() const;
  // Waits until the main window has received command id (a posted command arrives a little after
  // the link returns); false when it did not come within timeout.
  bool WaitForCommand(int id, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Ends the application now: every window gone, the thread ended.
  void Close();

 private:
  void Run();
  std::intptr_t OnMainWindow(const SimMessage& message);
  struct DialogControls;
  std::intptr_t OnNameDialog(const SimMessage& message, const DialogControls& controls);
  std::intptr_t OnCoordinateDialog(const SimMessage& message, const DialogControls& controls);
  void Trace(std::string_view text) const;
  void OpenDialog(bool coordinate, DialogBehaviour behaviour, bool visible_now);
  WindowHandle CreateDialog(bool coordinate, bool visible);

  SimulatedDesktop& desktop_;
  const StandInShadeOptions options_;
  SimulatedDesktop::ThreadId thread_id_ = 0;
  WindowHandle main_window_ = kNoWindow;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  ShadeTranscript transcript_;
  long long points_ = 0;  // transcript_.PointCount(), kept as it grows
  std::thread thread_;
};

}  // namespace tolven::testing
