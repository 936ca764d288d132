// tolven_pump_bench: how much the one-event pump costs a DXF export, on the real toolkit.
//
// Writes an 8 x 8 tile set (the most a set holds) into a temporary folder and exports it to
// /dev/null several times: by the writer alone with a host that does not pump, and by the real
// dialog's DXF command (CMainDialog over the wxWidgets window, pumping after every face or
// vertex); once more with a naive pump that asks the toolkit on every call. Prints the best time
// of each and the dialog's overhead. Run it on a display, e.g.
//   xvfb-run -a build/<preset>/tests/gui/tolven_pump_bench [repeats [--no-naive]]
#include <wx/app.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "dxf/dxf_messages.h"
#include "dxf/surface_writers.h"
#include "gui/event_pump.h"
#include "gui/main_window.h"
#include "gui/program_dialog.h"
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

// A host whose pump is a function; the rest does what the dialog does, minus the window.
class BenchHost : public tolven::OutputHost {
 public:
  explicit BenchHost(void (*pump)(void*), void* context) : pump_(pump), context_(context) {}
  void SetBusyState(bool) override {}
  int ProcessingFlag() const override { return flag_; }
  void SetProcessingFlag(int value) override { flag_ = value; }
  void PumpOneMessage() override { pump_(context_); }
  void DeltaProgressPos(int delta) override { progress_ += delta; }

 private:
  void (*pump_)(void*);
  void* context_;
  int flag_ = 0;
  int progress_ = 0;
};

double ExportSeconds(tolven::TileSet& tiles, const tolven::ConversionOptions& options,
                     tolven::OutputHost& host) {
  tolven::UserMessage error;
  auto sink = tolven::FileSink::Create("/dev/null", tolven::dxf_messages::kDxfFile, &error);
  if (!sink) {
    std::fprintf(stderr, "cannot open /dev/null\n");
    std::exit(1);
  }
  const auto start = Clock::now();
  const tolven::ExportResult result = tolven::WriteSurface(*sink, tiles, options, host);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sink->Commit();
  if (result.status != tolven::ExportStatus::kComplete) {
    std::fprintf(stderr, "the export did not complete\n");
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bool with_naive = !(argc > 2 && std::string(argv[2]) == "--no-naive");
  wxApp::SetInstance(new BenchApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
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
    tolven::TileSelection selection = tolven::SelectTiles(paths);
    if (!selection.accepted) {
      std::fprintf(stderr, "the bench tiles were refused\n");
      return 1;
    }

    window->SetTileFileChooser([&paths] { return std::optional(paths); });
    window->SetDxfPathChooser([] { return std::optional<std::string>("/dev/null"); });
    dialog.OnOpenMapData();
    window->SetPumpObserver(nullptr);

    BenchHost none([](void*) {}, nullptr);
    BenchHost naive(
        [](void*) {
          if (wxTheApp->Pending()) wxTheApp->Dispatch();
        },
        nullptr);

    struct Surface {
      const char* name;
      tolven::SurfaceType type;
    };
    std::printf("tiles 8 x 8, best of %d exports to /dev/null\n", repeats);
    for (const Surface surface : {Surface{"3DFACE", tolven::SurfaceType::kFaces},
                                  Surface{"Bezier", tolven::SurfaceType::kBezierMesh}}) {
      tolven::ConversionOptions options;
      options.surface_type = surface.type;
      options.name = dialog.options().name;
      window->LoadOptionControls(options);
      double best_none = 1e9;
      double best_pumped = 1e9;
      const std::uint64_t looks_before = window->pump().looks();
      const std::uint64_t dispatches_before = window->pump().dispatches();
      const auto toolkit_before = window->pump().toolkit_time();
      for (int i = 0; i < repeats; ++i) {
        best_none = std::min(best_none, ExportSeconds(selection.tiles, options, none));
        const auto start = Clock::now();
        dialog.OnCreateDxf();
        best_pumped =
            std::min(best_pumped, std::chrono::duration<double>(Clock::now() - start).count());
        if (dialog.ProcessingFlag() != 1) {
          std::fprintf(stderr, "the dialog's export did not complete\n");
          return 1;
        }
      }
      const double looks_per_export =
          static_cast<double>(window->pump().looks() - looks_before) / repeats;
      const double dispatches_per_export =
          static_cast<double>(window->pump().dispatches() - dispatches_before) / repeats;
      const double toolkit_ms_per_export =
          std::chrono::duration<double, std::milli>(window->pump().toolkit_time() - toolkit_before)
              .count() /
          repeats;
      const double naive_seconds =
          with_naive ? ExportSeconds(selection.tiles, options, naive) : 0.0;
      std::printf(
          "%-7s writer alone %.3f s   dialog, pumped %.3f s (%+.1f %%; per export %.0f looks, "
          "%.0f events, %.1f ms in the toolkit)",
          surface.name, best_none, best_pumped, 100.0 * (best_pumped / best_none - 1.0),
          looks_per_export, dispatches_per_export, toolkit_ms_per_export);
      if (with_naive) {
        std::printf("   naive pump %.3f s (%+.0f %%)", naive_seconds,
                    100.0 * (naive_seconds / best_none - 1.0));
      }
      std::printf("\n");
    }
    // The cost of one call on the dialog's path when nothing is pending, beside a call that
    // does nothing: what every face or vertex pays.
    constexpr int kCalls = 50'000'000;
    tolven::OutputHost& dialog_host = dialog;
    tolven::OutputHost& empty_host = none;
    const auto dialog_start = Clock::now();
    for (int i = 0; i < kCalls; ++i) dialog_host.PumpOneMessage();
    const auto empty_start = Clock::now();
    for (int i = 0; i < kCalls; ++i) empty_host.PumpOneMessage();
    const auto end = Clock::now();
    std::printf(
        "one pump call: dialog %.2f ns, empty host %.2f ns\n",
        std::chrono::duration<double, std::nano>(empty_start - dialog_start).count() / kCalls,
        std::chrono::duration<double, std::nano>(end - empty_start).count() / kCalls);
    window->Destroy();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxEventLoopBase::SetActive(nullptr);
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
