// shade_bench: the cost of one point of the transfer to Shade.
//
//   shade_bench [repeats] TILE...
//
// Transfers the tiles at every density in rounds, one after the other: to the stand-in Shade on
// the simulated desktop (its own thread; every send waits until Shade has handled it, as on the
// real window system), and to an instant desktop whose windows handle a send on the caller's
// thread and do nothing else. The first is what a transfer costs through a desktop; the second
// is the link's own work per point (reading, converting and formatting, the pump), the rest being
// the three sends the protocol needs for every point. Prints medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/batch_host.h"
#include "options/conversion_options.h"
#include "shade/shade_link.h"
#include "support/shade/simulated_desktop.h"
#include "support/shade/stand_in_shade.h"
#include "tiles/tile_selection.h"

namespace tolven {
namespace {

using Clock = std::chrono::steady_clock;

// Shade's main window and both dialogs are there and visible from the start; a send is handled
// at once: a text is read (as a control would copy it), a press does nothing.
class InstantDesktop : public Desktop {
 public:
  static constexpr WindowHandle kShade = 1, kNameDialog = 2, kCoordinateDialog = 3;

  WindowHandle TopWindow() override { return kShade; }
  WindowHandle NextWindow(WindowHandle) override { return kNoWindow; }
  std::string WindowText(WindowHandle window) override {
    return window == kShade ? "bench - Shade" : std::string();
  }
  WindowHandle FindWindowByTitle(std::string_view title) override {
    if (title == kShadeNameDialogTitle) return kNameDialog;
    if (title == kShadeCoordinateDialogTitle) return kCoordinateDialog;
    return kNoWindow;
  }
  bool IsWindowVisible(WindowHandle) override { return true; }
  WindowHandle DialogItem(WindowHandle dialog, int id) override {
    return dialog * 100000 + static_cast<WindowHandle>(id);
  }
  std::intptr_t SendMessage(WindowHandle, unsigned message, std::uintptr_t,
                            std::intptr_t lparam) override {
    ++sends_;
    if (message == kWmSetText) text_bytes_ += std::strlen(reinterpret_cast<const char*>(lparam));
    return 0;
  }
  bool PostMessage(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) override { return true; }

  long long sends() const { return sends_; }

 private:
  long long sends_ = 0;
  std::size_t text_bytes_ = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct Run {
  double seconds = 0;
  long long points = 0;
};

Run TransferToStandIn(TileSet& tiles, const ConversionOptions& options) {
  testing::SimulatedDesktop desktop;
  testing::StandInShadeOptions shade_options;
  shade_options.keep_points = false;
  testing::StandInShade shade(desktop, shade_options);
  ShadeWaitPolicy wait;
  wait.poll_interval = std::chrono::milliseconds(1);
  BatchHost host;
  const auto start = Clock::now();
  const ShadeResult result =
      TransferToShade(desktop, FindShadeWindow(desktop), tiles, options, host, wait);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (result.status != ShadeStatus::kComplete) {
    std::fprintf(stderr, "shade_bench: the transfer to the stand-in did not complete\n");
    std::exit(1);
  }
  return {seconds, result.written};
}

Run TransferToInstant(TileSet& tiles, const ConversionOptions& options) {
  InstantDesktop desktop;
  BatchHost host;
  const auto start = Clock::now();
  const ShadeResult result =
      TransferToShade(desktop, FindShadeWindow(desktop), tiles, options, host, ShadeWaitPolicy{});
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (result.status != ShadeStatus::kComplete) {
    std::fprintf(stderr, "shade_bench: the instant transfer did not complete\n");
    std::exit(1);
  }
  return {seconds, result.written};
}

int Main(int argc, char** argv) {
  int first_tile = 1;
  int repeats = 5;
  if (argc > 1 && std::strspn(argv[1], "0123456789") == std::strlen(argv[1])) {
    repeats = std::max(1, std::atoi(argv[1]));
    first_tile = 2;
  }
  const std::vector<std::string> paths(argv + first_tile, argv + argc);
  TileSelection selection = SelectTiles(paths);
  if (paths.empty() || !selection.accepted) {
    std::fprintf(stderr, "usage: shade_bench [repeats] TILE...\n");
    return 2;
  }
  TileSet& tiles = selection.tiles;
  std::printf("tiles %d x %d, medians of %d rounds\n", tiles.rows, tiles.columns, repeats);
  std::printf("%-8s %9s | %10s %12s %10s | %10s %12s\n", "density", "points", "sim_s", "points/s",
              "us/point", "instant_s", "ns/point");
  for (Density density : {Density::kEveryPoint, Density::kEverySecond, Density::kEveryFourth}) {
    ConversionOptions options;
    options.density = density;
    options.name = "BENCH";
    std::vector<double> simulated, instant;
    long long points = 0;
    for (int i = 0; i < repeats; ++i) {
      const Run a = TransferToStandIn(tiles, options);
      const Run b = TransferToInstant(tiles, options);
      simulated.push_back(a.seconds);
      instant.push_back(b.seconds);
      points = a.points;
    }
    const double sim = Median(simulated), own = Median(instant);
    std::printf("1/%-6d %9lld | %10.3f %12.0f %10.2f | %10.4f %12.1f\n", DensityStep(density),
                points, sim, points / sim, 1e6 * sim / points, own, 1e9 * own / points);
  }
  return 0;
}

}  // namespace
}  // namespace tolven

int main(int argc, char** argv) { return tolven::Main(argc, argv); }
