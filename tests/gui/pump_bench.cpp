// tolven_pump_bench: the dialog's DXF export against the command line's, on the real toolkit.
//
// Exports one tile set (the files given, else an 8 x 8 set written into a temporary folder) in
// rounds, one after the other, in alternating order: the command line's path (tile headers, output
// file, the writer with the terminal host, close) and the real dialog's DXF command (CMainDialog
// over the wxWidgets window, pumping after every face or vertex), to /dev/null and to a new file.
// Prints the medians and the dialog's overhead (from the medians, and the median of the rounds'
// own ratios); with --naive also a pump that asks the toolkit on every call. Run it on a
// display, e.g.
//   xvfb-run -a build/<preset>/tests/gui/tolven_pump_bench [repeats] [--naive] [TILE...]
#include <wx/app.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "cli/terminal_host.h"
#include "dxf/dxf_messages.h"
#include "dxf/surface_writers.h"
#include "gui/main_window.h"
#include "gui/program_dialog.h"
#include "gui/wx_toolkit.h"
#include "host/output_host.h"
#include "output/output_sink.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "tiles/tile_selection.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// A host whose pump asks the toolkit on every call: what the dialog would cost without its pump.
class NaiveHost : public tolven::OutputHost {
 public:
  void SetBusyState(bool) override {}
  int ProcessingFlag() const override { return flag_; }
  void SetProcessingFlag(int value) override { flag_ = value; }
  void HandleOneMessage() override {
    if (wxTheApp->Pending()) wxTheApp->Dispatch();
  }
  void DeltaProgressPos(int) override {}

 private:
  int flag_ = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "tolven_pump_bench: %s\n", what);
  std::exit(1);
}

// What tolven-convert does for an export, timed from the tile headers to the closed file.
double CommandLineSeconds(tolven::TileSet& tiles, const tolven::ConversionOptions& options,
                          const std::string& path, tolven::OutputHost& host) {
  const auto start = Clock::now();
  if (!tolven::ReadTileHeaders(tiles).ok) Die("cannot read the tile headers");
  tolven::UserMessage error;
  auto sink = tolven::FileSink::Create(path, tolven::dxf_messages::kDxfFile, &error);
  if (!sink) Die("cannot create the output file");
  const tolven::ExportResult result = tolven::WriteSurface(*sink, tiles, options, host);
  if (!sink->Commit() || result.status != tolven::ExportStatus::kComplete) {
    Die("the command line's export did not complete");
  }
  return Seconds(Clock::now() - start);
}

std::vector<std::string> WriteEightByEight(const tolven::testing::TempDir& folder) {
  std::vector<std::string> paths;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const std::string code = "5339" + std::to_string(row) + std::to_string(column);
      paths.push_back(folder.Write(
          code + ".mem", tolven::testing::TileFileBytes(code, "bench", [](int line, int k) {
            return tolven::testing::ElevationField((line * 7 + k * 3) % 900);
          })));
    }
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 5;
  bool with_naive = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--naive") {
      with_naive = true;
    } else if (argument == "--no-naive") {
      with_naive = false;
    } else if (i == 1 && !argument.empty() &&
               argument.find_first_not_of("0123456789") == std::string::npos) {
      repeats = std::max(1, std::atoi(argument.c_str()));
    } else {
      paths.push_back(argument);
    }
  }
  int wx_argc = 1;
  wxApp::SetInstance(new BenchApp);
  if (!wxEntryStart(wx_argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "tolven_pump_bench needs a display (run it under xvfb-run -a)\n");
    return 1;
  }
  {
    wxGUIEventLoop loop;
    wxEventLoopBase::SetActive(&loop);
    // The real dialog on screen, wired as the program wires it.
    auto* window = new tolven::gui::MainWindow;
    tolven::CMainDialog dialog(*window, tolven::gui::ProgramDesktop());
    tolven::gui::WireProgramDialog(*window, dialog);
    window->Show();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();

    tolven::testing::TempDir folder;
    if (paths.empty()) paths = WriteEightByEight(folder);
    tolven::TileSelection selection = tolven::SelectTiles(paths);
    if (!selection.accepted) Die("the bench tiles were refused");
    tolven::TileSet& tiles = selection.tiles;

    std::string destination;
    window->SetTileFileChooser([&paths] { return std::optional(paths); });
    window->SetDxfPathChooser([&destination] { return std::optional(destination); });
    dialog.OnOpenMapData();

    struct Surface {
      const char* name;
      tolven::SurfaceType type;
    };
    struct Place {
      const char* name;
      std::string path;
    };
    const Place places[] = {{"/dev/null", "/dev/null"},
                            {"file", (folder.path() / "out.dxf").string()}};
    std::printf(
        "tiles %d x %d, density 1/1, medians of %d rounds (command line and dialog in turn)\n",
        tiles.rows, tiles.columns, repeats);
    for (const Surface surface : {Surface{"3DFACE", tolven::SurfaceType::kFaces},
                                  Surface{"Bezier", tolven::SurfaceType::kBezierMesh}}) {
      tolven::ConversionOptions options;
      options.surface_type = surface.type;
      options.name = dialog.options().name;
      window->LoadOptionControls(options);
      for (const Place& place : places) {
        destination = place.path;
        std::vector<double> cli_times, dialog_times;
        const std::uint64_t looks_before = window->pump().looks();
        const std::uint64_t dispatches_before = window->pump().dispatches();
        const auto toolkit_before = window->pump().toolkit_time();
        // Each round runs both, the command line first in even rounds and second in odd ones,
        // so that neither gains from always coming first (a warm cache, a quiet moment).
        for (int i = 0; i < repeats; ++i) {
          for (int turn = 0; turn < 2; ++turn) {
            std::filesystem::remove(folder.path() / "out.dxf");
            if ((turn == 0) == (i % 2 == 0)) {
              tolven::cli::TerminalHost cli_host(nullptr, 1, {});
              cli_times.push_back(CommandLineSeconds(tiles, options, place.path, cli_host));
            } else {
              const auto start = Clock::now();
              dialog.OnCreateDxf();
              dialog_times.push_back(Seconds(Clock::now() - start));
              if (dialog.ProcessingFlag() != 1) Die("the dialog's export did not complete");
              // The window then repaints its buttons in their idle state, as the program's event
              // loop does once the command returns (otherwise the next export would pay for it).
              while (wxTheApp->Pending()) wxTheApp->Dispatch();
            }
          }
        }
        std::filesystem::remove(folder.path() / "out.dxf");
        const double cli = Median(cli_times), pumped = Median(dialog_times);
        // The two runs of a round are next to each other in time: the median of the rounds'
        // own ratios is spared the slower drifts of a shared machine.
        std::vector<double> round_ratios;
        for (int i = 0; i < repeats; ++i) round_ratios.push_back(dialog_times[i] / cli_times[i]);
        const double paired = Median(round_ratios);
        const double looks = static_cast<double>(window->pump().looks() - looks_before) / repeats;
        const double events =
            static_cast<double>(window->pump().dispatches() - dispatches_before) / repeats;
        const double toolkit_ms =
            1e3 * Seconds(window->pump().toolkit_time() - toolkit_before) / repeats;
        std::printf(
            "%-7s -> %-9s command line %.3f s   dialog %.3f s (%+.1f %%, round by round "
            "%+.1f %%; per export %.0f looks, %.0f events, %.1f ms in the toolkit)\n",
            surface.name, place.name, cli, pumped, 100.0 * (pumped / cli - 1.0),
            100.0 * (paired - 1.0), looks, events, toolkit_ms);
      }
      if (with_naive) {
        NaiveHost naive;
        const double seconds = CommandLineSeconds(tiles, options, "/dev/null", naive);
        std::printf("%-7s -> /dev/null naive pump (asks the toolkit on every call) %.3f s\n",
                    surface.name, seconds);
      }
    }
    // The cost of one call on the dialog's path when nothing is pending, beside the command
    // line's: what every face or vertex pays.
    constexpr int kCalls = 50'000'000;
    tolven::cli::TerminalHost cli_host(nullptr, 1, {});
    tolven::OutputHost& dialog_host = dialog;
    tolven::OutputHost& command_line_host = cli_host;
    const auto dialog_start = Clock::now();
    for (int i = 0; i < kCalls; ++i) dialog_host.PumpOneMessage();
    const auto cli_start = Clock::now();
    for (int i = 0; i < kCalls; ++i) command_line_host.PumpOneMessage();
    const auto end = Clock::now();
    std::printf("one pump call: dialog %.2f ns, command line %.2f ns\n",
                std::chrono::duration<double, std::nano>(cli_start - dialog_start).count() / kCalls,
                std::chrono::duration<double, std::nano>(end - cli_start).count() / kCalls);
    window->Destroy();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxEventLoopBase::SetActive(nullptr);
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
