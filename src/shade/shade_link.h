// The Shade link: finding a running Shade and feeding it the terrain through its own dialogs.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "host/output_host.h"
#include "host/user_message.h"
#include "options/conversion_options.h"
#include "shade/desktop.h"
#include "tiles/tile_set.h"

namespace tolven {

// Shadeが起動していない
inline constexpr char kShadeNotRunningMessage[] =
    "\x53\x68\x61\x64\x65\x82\xaa\x8b\x4e\x93\xae\x82\xb5\x82\xc4\x82\xa2\x82\xc8\x82\xa2";

// The highest top-level window in the Z order whose title ends in " - Shade" after at least one
// other byte (case counts; hidden windows included), or kNoWindow.
WindowHandle FindShadeWindow(Desktop& desktop);

// How the waits for Shade's dialogs behave: they poll with a pause, pump the host meanwhile (so
// Abort works), and give up after the time-out.
struct ShadeWaitPolicy {
  std::chrono::milliseconds poll_interval{10};
  std::chrono::milliseconds timeout{30000};
  // Sleeps between polls; tests may replace it.
  std::function<void(std::chrono::milliseconds)> sleep;
};

enum class ShadeStatus { kComplete, kAborted, kDialogTimedOut, kTileFailed };

struct ShadeResult {
  ShadeStatus status = ShadeStatus::kComplete;
  UserMessage message;  // for kDialogTimedOut and kTileFailed
};

// Steps 4 to 8 of the transfer, once the options passed and shade was found: busy state and flag,
// tile streams, the opening exchange, the point stream, the closing exchange, idle, tiles closed.
ShadeResult TransferToShade(Desktop& desktop, WindowHandle shade, TileSet& tiles,
                            const ConversionOptions& options, OutputHost& host,
                            const ShadeWaitPolicy& wait = {});

}  // namespace tolven
