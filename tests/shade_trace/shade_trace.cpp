// shade-trace: runs a full transfer of tiles to the stand-in Shade and prints what Shade received.
//
//   shade-trace [--density 1/1|1/2|1/4] [--ratio PERCENT] [--sea TEXT] [--base-x N] [--base-z N]
//               [--name TEXT] [--utf8] TILE...
//
// One line per thing received: "name TEXT", "check N", "line" (a press of 1202), "point X Y Z"
// (a press of 1200, with the three texts exactly as Shade read them, cp932, single spaces
// between) and "end" (the coordinate dialog closed). --utf8 prints the texts as UTF-8 instead.
// Option texts are UTF-8, as typed. Exit status: 0 done, 1 failed, 2 bad usage or refused input.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/batch_host.h"
#include "options/conversion_options.h"
#include "shade/shade_link.h"
#include "support/shade/simulated_desktop.h"
#include "support/shade/stand_in_shade.h"
#include "text/cp932.h"
#include "text/message_text.h"
#include "tiles/tile_selection.h"
#include "trace_arguments.h"

namespace tolven {
namespace {

constexpr char kUsage[] =
    "usage: shade-trace [--density 1/1|1/2|1/4] [--ratio PERCENT] [--sea TEXT] [--base-x N]\n"
    "                   [--base-z N] [--name TEXT] [--utf8] TILE...\n"
    "Runs a transfer of the tiles to a stand-in Shade and prints what it received.\n";

void Fail(const std::string& what) { std::fprintf(stderr, "shade-trace: %s\n", what.c_str()); }

// Collects the trace on Shade's thread and writes it in large pieces.
class TraceWriter {
 public:
  explicit TraceWriter(bool utf8) : utf8_(utf8) {}
  void Line(std::string_view text) {
    if (utf8_) {
      buffer_ += Cp932ToUtf8(text);
    } else {
      buffer_.append(text);
    }
    buffer_ += '\n';
    if (buffer_.size() >= (1u << 16)) Flush();
  }
  void Flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size()) {
      failed_ = true;
    }
    buffer_.clear();
  }
  bool Finish() {
    Flush();
    return !failed_ && std::fflush(stdout) == 0;
  }

 private:
  bool utf8_;
  bool failed_ = false;
  std::string buffer_;
};

int Run(int argc, char** argv) {
  TraceArguments arguments;
  if (const int status = ParseTraceArguments(
          "shade-trace", kUsage, std::vector<std::string>(argv + 1, argv + argc), &arguments);
      status != 0) {
    return status < 0 ? 0 : status;
  }

  TileSelection selection = SelectTiles(arguments.tiles);
  if (!selection.accepted) {
    Fail(MessageLineUtf8(selection.refusal));
    return 2;
  }
  TileSet& tiles = selection.tiles;
  ConversionOptions& options = arguments.options;
  // The name is never checked, so the options are checked before any tile is read for it.
  if (!ValidateOptions(options)) {
    Fail(MessageLineUtf8(UserMessage{kInvalidOptionsMessage, {}, {}}));
    return 2;
  }
  if (arguments.name) {
    if (!OptionTextToCp932("shade-trace", *arguments.name, "--name", &options.name)) return 2;
  } else {
    const TileHeaders headers = ReadTileHeaders(tiles);
    if (!headers.ok) {
      Fail(MessageLineUtf8(headers.error));
      return 1;
    }
    options.name = NameOptionFromMapName(headers.map_names[0]);
  }

  TraceWriter writer(arguments.utf8);
  ShadeResult result;
  bool ended = false;
  {
    testing::SimulatedDesktop desktop;
    testing::StandInShadeOptions shade_options;
    shade_options.trace = [&writer](std::string_view line) { writer.Line(line); };
    shade_options.keep_points = false;
    testing::StandInShade shade(desktop, shade_options);
    ShadeWaitPolicy wait;
    wait.poll_interval = std::chrono::milliseconds(1);
    BatchHost host;
    result = TransferToShade(desktop, FindShadeWindow(desktop), tiles, options, host, wait);
    ended = result.status != ShadeStatus::kComplete || shade.WaitForCommand(ShadeLastCommand);
  }  // Shade's thread has ended: the writer is ours alone again
  if (!writer.Finish()) {
    Fail(std::string("cannot write the trace: ") + std::strerror(errno));
    return 1;
  }
  if (result.status != ShadeStatus::kComplete) {
    Fail(result.message.empty() ? "the transfer did not complete"
                                : MessageLineUtf8(result.message));
    return 1;
  }
  if (!ended) {
    Fail("Shade did not receive the last command");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace tolven

int main(int argc, char** argv) { return tolven::Run(argc, argv); }
