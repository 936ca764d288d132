/*
 * Gives each test a fresh window and dialog and drives them from inside the modal loop. RunModal
 * queues the script first, then blocks in ShowModal, whose loop runs it. The injected choosers
 * stand in for the file dialogs and count their calls.
 */
#include "dialog_harness.h"

#include <wx/timer.h>

namespace tolven::gui::testing {

void DialogHarness::SetUp() {
  Dialogs().shown.clear();
  Dialogs().inspect = nullptr;
  window_ = std::make_unique<MainWindow>();
  // The tests of the Shade link drive a simulated desktop; the program on Linux has none.
  window_->SetShadeAvailable(shade_available_);
  dialog_ = std::make_unique<CMainDialog>(*window_, ProgramDesktop());
  WireProgramDialog(*window_, *dialog_);
}

void DialogHarness::TearDown() {
  // The dialog was built on a reference to the window, so it goes first.
  dialog_.reset();
  window_.reset();
  ProcessEventsFor(std::chrono::milliseconds(20));
}

int DialogHarness::RunModal(const std::function<void()>& script, std::chrono::seconds timeout) {
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    ADD_FAILURE() << "the dialog did not end in time";
    if (window_->IsModal()) window_->EndModal(kTimedOut);
  });
  // The timer counts milliseconds: the default 60 s becomes 60000.
  guard.StartOnce(static_cast<int>(std::chrono::milliseconds(timeout).count()));
  window_->CallAfter([this, script] {
    // Let the dialog appear and paint before the script acts on it.
    ProcessEventsUntil([this] { return window_->IsShownOnScreen(); });
    ProcessEventsFor(std::chrono::milliseconds(100));
    script();
    // A script that closed the dialog itself keeps its own result. A failed ASSERT merely returns
    // from the script, so the loop still ends here.
    if (window_->IsModal()) window_->EndModal(kScriptEnded);
  });
  return window_->ShowModal();
}

void DialogHarness::ChooseTiles(std::vector<std::string> paths) {
  // Captured by value, the paths outlive this call, and each call gets the same answer.
  window_->SetTileFileChooser([this, paths]() -> std::optional<std::vector<std::string>> {
    ++tile_choices_asked_;
    return paths;
  });
}

void DialogHarness::ChooseDxf(std::string path) {
  window_->SetDxfPathChooser([this, path]() -> std::optional<std::string> {
    ++dxf_choices_asked_;
    return path;
  });
}

std::string DialogHarness::SamplePath(const std::string& relative) {
  return std::string(TOLVEN_SOURCE_DIR) + "/samples/" + relative;
}

std::vector<std::string> DialogHarness::RidgeTiles() {
  return {SamplePath("ridge-2x2/533936.mem"), SamplePath("ridge-2x2/533945.mem"),
          SamplePath("ridge-2x2/533935.mem"), SamplePath("ridge-2x2/533946.mem")};
}

}  // namespace tolven::gui::testing
