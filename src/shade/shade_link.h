// The Shade link: finding a running Shade and feeding it the terrain through its own dialogs.
//
// TOLVEN has no programming interface to Shade. It works Shade's user interface by window
// messages: it has Shade open its "名前" dialog and types the part's name, then opens the
// "座標値の数値入力" dialog and enters every sampled point as three coordinate texts followed by
// a press of the dialog's point button. Everything here goes through the Desktop interface.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "host/output_host.h"
#include "host/output_result.h"
#include "host/user_message.h"
#include "options/conversion_options.h"
#include "shade/desktop.h"
#include "tiles/tile_set.h"

namespace tolven {

// Shadeが起動していない
inline constexpr char kShadeNotRunningMessage[] =
    "\x53\x68\x61\x64\x65\x82\xaa\x8b\x4e\x93\xae\x82\xb5\x82\xc4\x82\xa2\x82\xc8\x82\xa2";

// The title ending that marks Shade's main window.
inline constexpr std::string_view kShadeTitleSuffix = " - Shade";
// 名前
inline constexpr char kShadeNameDialogTitle[] = "\x96\xbc\x91\x4f";
// 座標値の数値入力
inline constexpr char kShadeCoordinateDialogTitle[] =
    "\x8d\xc0\x95\x57\x92\x6c\x82\xcc\x90\x94\x92\x6c\x93\xfc\x97\xcd";

// Shade's menu commands, sent or posted to its main window as WM_COMMAND (wParam the id, lParam 0).
inline constexpr int ShadeFirstCommand = 40037;             // sent first of all
inline constexpr int ShadeNameDialogCommand = 32874;        // opens "名前"
inline constexpr int ShadeCoordinateDialogCommand = 33372;  // opens "座標値の数値入力"
inline constexpr int ShadeLastCommand = 32826;              // posted at the very end

// Controls of Shade's dialogs.
inline constexpr int kShadeOkControl = 1;        // accepts the name / ends the input
inline constexpr int kShadeNameControl = 1023;   // name dialog: the name text
inline constexpr int kShadeCheckControl = 1198;  // coordinate dialog: set unchecked
inline constexpr int kShadeXControl = 1066;      // coordinate dialog: X text
inline constexpr int kShadeYControl = 1067;      // coordinate dialog: Y text
inline constexpr int kShadeZControl = 1068;      // coordinate dialog: Z text
inline constexpr int kShadePointControl = 1200;  // enters one point from the three texts
inline constexpr int kShadeLineControl = 1202;   // precedes the points of every line

// The highest top-level window in the Z order whose title ends in " - Shade" after at least one
// other byte (case counts; hidden windows included), or kNoWindow.
WindowHandle FindShadeWindow(Desktop& desktop);

// How the waits for Shade's dialogs behave: they poll with a pause, pump the host meanwhile (so
// Abort works), and give up after the time-out.
struct ShadeWaitPolicy {
  std::chrono::milliseconds poll_interval{10};
  std::chrono::milliseconds timeout{30000};
  // Sleeps between polls; tests may replace it. Empty: std::this_thread::sleep_for.
  std::function<void(std::chrono::milliseconds)> sleep;
  // PumpOneMessage calls after every poll, so that events queued during the pause (a repaint, the
  // Abort click) are handled before the next one, also by a pump that looks at the window system
  // only every few calls.
  int pumps_per_poll = 8;
};

enum class ShadeWaitOutcome { kFound, kAborted, kTimedOut };

struct ShadeWait {
  ShadeWaitOutcome outcome = ShadeWaitOutcome::kTimedOut;
  // The dialog: visible when kFound; otherwise the hidden window titled so, if there is one.
  WindowHandle window = kNoWindow;
};

// Waits until a top-level window titled exactly title exists and is visible. Between polls it
// pauses, pumps the host and tests ProcessingFlag (0 ends the wait as kAborted); after
// wait.timeout it gives up with kTimedOut.
ShadeWait WaitForShadeDialog(Desktop& desktop, std::string_view title, OutputHost& host,
                             const ShadeWaitPolicy& wait);

// The message shown when one of Shade's dialogs did not open in time:
// "Shadeのダイアログ「<title>」が開きませんでした".
UserMessage ShadeDialogTimedOutMessage(std::string_view title);

enum class ShadeStatus { kComplete, kAborted, kDialogTimedOut, kTileFailed };

// message: for kDialogTimedOut and kTileFailed; written: the points entered into the coordinate
// dialog; lines: the sampled lines begun (presses of control 1202).
struct ShadeResult : OutputResult<ShadeStatus> {
  long long lines = 0;
};

// Steps 4 to 8 of the transfer, once the options passed and shade was found: busy state and flag,
// tile streams, the opening exchange, the point stream, the closing exchange, idle, tiles closed.
//
// An empty tile set is refused before anything changes (kTileFailed). A tile that cannot be
// opened ends the command after the busy state with nothing sent to Shade; a read failure during
// the stream ends the stream as an Abort would, and the closing exchange still runs. When a
// dialog does not open in time, or Abort is pressed while waiting for it, the closing exchange
// runs only if the coordinate dialog was found. Every way out leaves the host idle and the tile
// streams closed.
ShadeResult TransferToShade(Desktop& desktop, WindowHandle shade, TileSet& tiles,
                            const ConversionOptions& options, OutputHost& host,
                            const ShadeWaitPolicy& wait = {});

}  // namespace tolven
