#include "shade/shade_link.h"

#include <thread>

#include "output/number_text.h"
#include "output/output_run.h"
#include "tiles/row_line.h"
#include "tiles/tile_messages.h"

namespace tolven {

namespace {

constexpr std::size_t kLastFieldEnd = kDataLinePrefix + kFieldWidth * kValuesPerLine;  // 1009

std::intptr_t TextParam(const std::string& text) {
  return reinterpret_cast<std::intptr_t>(text.c_str());
}

// Sets the text of a control window; the text travels as a zero-terminated cp932 string.
void SetControlText(Desktop& desktop, WindowHandle control, const std::string& text) {
  desktop.SendMessage(control, kWmSetText, 0, TextParam(text));
}

// Presses a dialog's control: WM_COMMAND to the dialog with the control's id (notification code 0)
// and the control's window.
void PressControl(Desktop& desktop, WindowHandle dialog, int control_id, WindowHandle control) {
  desktop.SendMessage(dialog, kWmCommand, static_cast<std::uintptr_t>(control_id),
                      static_cast<std::intptr_t>(control));
}

void SendMenuCommand(Desktop& desktop, WindowHandle shade, int command) {
  desktop.SendMessage(shade, kWmCommand, static_cast<std::uintptr_t>(command), 0);
}

void PostMenuCommand(Desktop& desktop, WindowHandle shade, int command) {
  desktop.PostMessage(shade, kWmCommand, static_cast<std::uintptr_t>(command), 0);
}

// The coordinate dialog's controls, looked up once after it has become visible.
struct CoordinateControls {
  WindowHandle check = kNoWindow;
  WindowHandle x = kNoWindow;
  WindowHandle y = kNoWindow;
  WindowHandle z = kNoWindow;
  WindowHandle ok = kNoWindow;
  WindowHandle point = kNoWindow;
  WindowHandle line = kNoWindow;
};

CoordinateControls LookUpCoordinateControls(Desktop& desktop, WindowHandle dialog) {
  CoordinateControls controls;
  controls.check = desktop.DialogItem(dialog, kShadeCheckControl);
  controls.x = desktop.DialogItem(dialog, kShadeXControl);
  controls.y = desktop.DialogItem(dialog, kShadeYControl);
  controls.z = desktop.DialogItem(dialog, kShadeZControl);
  controls.ok = desktop.DialogItem(dialog, kShadeOkControl);
  controls.point = desktop.DialogItem(dialog, kShadePointControl);
  controls.line = desktop.DialogItem(dialog, kShadeLineControl);
  return controls;
}

// One transfer's point stream: the four loops over tile rows, sampled lines, tile columns and
// points, each testing ProcessingFlag (and whether a tile read failed) before every pass.
class PointStream {
 public:
  PointStream(Desktop& desktop, WindowHandle dialog, const CoordinateControls& controls,
              OutputRun& run, const ConversionOptions& options)
      : desktop_(desktop),
        dialog_(dialog),
        controls_(controls),
        run_(run),
        tiles_(run.tiles()),
        options_(options),
        host_(run.host()) {}

  void Run(ShadeResult& result) {
    const int step = DensityStep(options_.density);
    const int spacing = PointSpacing(options_.density);
    const double ratio = HorizontalRatio(options_.ratio);
    const double base_x = ReadWholeNumber(options_.base_x);
    double z = ReadWholeNumber(options_.base_z);
    const std::size_t field_step = kFieldWidth * static_cast<std::size_t>(step);
    const int lines_per_tile = static_cast<int>(kDataLinesPerTile);

    for (int r = 0; r < tiles_.rows && Going(); ++r) {
      for (int j = 0; j < lines_per_tile && Going(); j += step) {
        PressControl(desktop_, dialog_, kShadeLineControl, controls_.line);
        ++result.lines;
        z_text_ = Fixed6Text(z);
        SetControlText(desktop_, controls_.z, z_text_);
        double x = base_x;
        for (int c = 0; c < tiles_.columns && Going(); ++c) {
          run_.ReadLine(r, c, line_);
          for (std::size_t o = kDataLinePrefix; o < kLastFieldEnd && Going(); o += field_step) {
            x_text_ = Fixed6Text(x);
            SetControlText(desktop_, controls_.x, x_text_);
            y_text_.assign(ConvertElevationText(FieldAt(line_, o), options_.sea_value));
            SetControlText(desktop_, controls_.y, y_text_);
            PressControl(desktop_, dialog_, kShadePointControl, controls_.point);
            ++result.written;
            host_.PumpOneMessage();
            x = x + spacing * ratio;
          }
          // Also after the points were cut short: the tile line counts as consumed.
          host_.DeltaProgressPos(step);
          run_.SkipLines(r, c, step - 1);
        }
        z = z + spacing;
      }
    }
  }

 private:
  bool Going() const { return run_.Going(); }

  Desktop& desktop_;
  WindowHandle dialog_;
  const CoordinateControls& controls_;
  OutputRun& run_;
  const TileSet& tiles_;
  const ConversionOptions& options_;
  OutputHost& host_;
  // Reused for every point, so the stream allocates nothing per point.
  std::string line_;
  std::string x_text_;
  std::string y_text_;
  std::string z_text_;
};

}  // namespace

WindowHandle FindShadeWindow(Desktop& desktop) {
  for (WindowHandle window = desktop.TopWindow(); window != kNoWindow;
       window = desktop.NextWindow(window)) {
    const std::string title = desktop.WindowText(window);
    if (title.size() > kShadeTitleSuffix.size() &&
        std::string_view(title).ends_with(kShadeTitleSuffix)) {
      return window;
    }
  }
  return kNoWindow;
}

ShadeWait WaitForShadeDialog(Desktop& desktop, std::string_view title, OutputHost& host,
                             const ShadeWaitPolicy& wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait.timeout;
  ShadeWait result;

  // One pause between polls: sleep, then let the main window handle what arrived meanwhile.
  // Returns false when the wait has to end (Abort pressed or time up).
  auto pause = [&]() {
    if (Clock::now() >= deadline) {
      result.outcome = ShadeWaitOutcome::kTimedOut;
      return false;
    }
    if (wait.sleep) {
      wait.sleep(wait.poll_interval);
    } else {
      std::this_thread::sleep_for(wait.poll_interval);
    }
    const int pumps = wait.pumps_per_poll > 0 ? wait.pumps_per_poll : 1;
    for (int i = 0; i < pumps; ++i) host.PumpOneMessage();
    if (host.ProcessingFlag() == 0) {
      result.outcome = ShadeWaitOutcome::kAborted;
      return false;
    }
    return true;
  };

  // When the wait ends without the dialog, one last look says whether it has come up after all
  // (but is still hidden), so that the caller can close it instead of leaving it open in Shade.
  while ((result.window = desktop.FindWindowByTitle(title)) == kNoWindow) {
    if (!pause()) {
      result.window = desktop.FindWindowByTitle(title);
      return result;
    }
  }
  while (!desktop.IsWindowVisible(result.window)) {
    if (!pause()) return result;
  }
  result.outcome = ShadeWaitOutcome::kFound;
  return result;
}

UserMessage ShadeDialogTimedOutMessage(std::string_view title) {
  // Shadeのダイアログ「
  std::string text = "\x53\x68\x61\x64\x65\x82\xcc\x83\x5f\x83\x43\x83\x41\x83\x8d\x83\x4f\x81\x75";
  text += title;
  // 」が開きませんでした
  text += "\x81\x76\x82\xaa\x8a\x4a\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
  return UserMessage{std::move(text), {}, {}};
}

ShadeResult TransferToShade(Desktop& desktop, WindowHandle shade, TileSet& tiles,
                            const ConversionOptions& options, OutputHost& host,
                            const ShadeWaitPolicy& wait) {
  ShadeResult result;
  if (tiles.count <= 0 || tiles.rows <= 0 || tiles.columns <= 0) {
    result.status = ShadeStatus::kTileFailed;
    result.message = UserMessage{tile_messages::kNoTiles, {}, {}};
    return result;
  }

  OutputRun run(tiles, host);
  if (!run.Start()) {
    run.End();
    result.status = ShadeStatus::kTileFailed;
    result.message = run.tile_failure();
    return result;
  }

  // The opening exchange. Only 40037 is sent; the commands after which a dialog is awaited are
  // posted, and only when that dialog is not there already.
  WindowHandle coordinate_dialog = kNoWindow;
  CoordinateControls controls;
  bool opened = false;
  SendMenuCommand(desktop, shade, ShadeFirstCommand);
  if (desktop.FindWindowByTitle(kShadeNameDialogTitle) == kNoWindow) {
    PostMenuCommand(desktop, shade, ShadeNameDialogCommand);
  }
  const ShadeWait name_wait = WaitForShadeDialog(desktop, kShadeNameDialogTitle, host, wait);
  ShadeWait coordinate_wait;
  if (name_wait.outcome == ShadeWaitOutcome::kFound) {
    const std::string& name = options.name;
    SetControlText(desktop, desktop.DialogItem(name_wait.window, kShadeNameControl), name);
    PressControl(desktop, name_wait.window, kShadeOkControl,
                 desktop.DialogItem(name_wait.window, kShadeOkControl));
    if (desktop.FindWindowByTitle(kShadeCoordinateDialogTitle) == kNoWindow) {
      PostMenuCommand(desktop, shade, ShadeCoordinateDialogCommand);
    }
    coordinate_wait = WaitForShadeDialog(desktop, kShadeCoordinateDialogTitle, host, wait);
    coordinate_dialog = coordinate_wait.window;
    if (coordinate_wait.outcome == ShadeWaitOutcome::kFound) {
      controls = LookUpCoordinateControls(desktop, coordinate_dialog);
      desktop.SendMessage(controls.check, kBmSetCheck, 0, 0);  // unchecked, no click notification
      opened = true;
    }
  }

  if (opened) {
    PointStream stream(desktop, coordinate_dialog, controls, run, options);
    stream.Run(result);
  }

  // The closing exchange, after a full transfer and an Abort alike, and also when the coordinate
  // dialog exists but never became visible: Shade then gets its dialog closed all the same.
  if (coordinate_dialog != kNoWindow) {
    if (controls.ok == kNoWindow)
      controls.ok = desktop.DialogItem(coordinate_dialog, kShadeOkControl);
    PressControl(desktop, coordinate_dialog, kShadeOkControl, controls.ok);
    PostMenuCommand(desktop, shade, ShadeLastCommand);
  }

  if (!run.tile_failure().empty()) {
    result.status = ShadeStatus::kTileFailed;
    result.message = run.tile_failure();
  } else if (!opened) {
    const ShadeWait& failed_wait =
        name_wait.outcome != ShadeWaitOutcome::kFound ? name_wait : coordinate_wait;
    if (failed_wait.outcome == ShadeWaitOutcome::kAborted) {
      result.status = ShadeStatus::kAborted;
    } else {
      result.status = ShadeStatus::kDialogTimedOut;
      result.message = ShadeDialogTimedOutMessage(
          &failed_wait == &name_wait ? kShadeNameDialogTitle : kShadeCoordinateDialogTitle);
    }
  } else if (host.ProcessingFlag() == 0) {
    result.status = ShadeStatus::kAborted;
  }

  run.End();
  return result;
}

}  // namespace tolven
