// The real main dialog, wired to CMainDialog as the program wires it, on a desktop without
// windows, with file choices injected and a way to run it modally under a test script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "gui/main_window.h"
#include "gui/program_dialog.h"
#include "wx_test_env.h"

namespace tolven::gui::testing {

class DialogHarness : public ::testing::Test {
 protected:
  static constexpr int kScriptEnded = -100;  // what RunModal returns when the script ended it
  static constexpr int kTimedOut = -101;

  void SetUp() override;
  void TearDown() override;

  // Shows the dialog modally and runs script once it is up; returns the dialog's result.
  int RunModal(const std::function<void()>& script,
               std::chrono::seconds timeout = std::chrono::seconds(60));

  // The next open dialog returns paths (full paths); the next save dialog returns path.
  void ChooseTiles(std::vector<std::string> paths);
  void ChooseDxf(std::string path);
  int tile_choices_asked() const { return tile_choices_asked_; }
  int dxf_choices_asked() const { return dxf_choices_asked_; }

  template <typename Control>
  Control* Get(int id) {
    auto* control = dynamic_cast<Control*>(window_->Control(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
  }

  // Paths of the sample tile sets.
  static std::string SamplePath(const std::string& relative);
  static std::vector<std::string> RidgeTiles();  // 2 x 2, in an order the dialog must sort

  bool shade_available_ = true;  // set before SetUp runs: false as the program on Linux
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<CMainDialog> dialog_;

 private:
  int tile_choices_asked_ = 0;
  int dxf_choices_asked_ = 0;
};

}  // namespace tolven::gui::testing
