// The fixture of the dialog tests: a CMainDialog over a RecordingWindow and a desktop (one with no
// window unless a test needs Shade), and real tile files in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "recording_window.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"

namespace tolven::testing {

template <typename DesktopType>
class DialogTestOn : public ::testing::Test {
 protected:
  DialogTestOn() { dialog_.OnInitDialog(); }

  // Writes a tile file named code + ".mem" whose elevations are small numbers that vary with the
  // line and the value, and returns its path.
  std::string WriteTile(const std::string& code, const std::string& map_name = "MAP") {
    return dir_.Write(code + ".mem", TileFileBytes(code, map_name, [](int line, int k) {
                        return ElevationField((line + k) % 50);
                      }));
  }
  std::vector<std::string> WriteTiles(const std::vector<std::string>& codes) {
    std::vector<std::string> paths;
    for (const std::string& code : codes) paths.push_back(WriteTile(code, "MAP " + code));
    return paths;
  }
  // Opens map data through the open dialog, choosing paths; the record starts afresh after it.
  void Load(const std::vector<std::string>& paths) {
    const std::size_t messages_before = window_.messages().size();
    window_.ScriptTileFiles(paths);
    dialog_.OnOpenMapData();
    ASSERT_EQ(window_.messages().size(), messages_before) << window_.messages().back().text;
    window_.ClearCalls();
  }
  // After an output, however it ended: idle buttons, no tile open.
  void ExpectIdleAndClosed() {
    EXPECT_FALSE(dialog_.busy());
    EXPECT_TRUE(window_.enabled(control_ids::kOpenMapData));
    EXPECT_TRUE(window_.enabled(control_ids::kOk));
    EXPECT_TRUE(window_.enabled(control_ids::kCreateShade));
    EXPECT_TRUE(window_.enabled(control_ids::kCreateDxf));
    EXPECT_FALSE(window_.enabled(control_ids::kAbort));
    EXPECT_FALSE(dialog_.tile_set().streams_open());
  }
  std::string OutputPath(const std::string& name = "out.dxf") const {
    return (dir_.path() / name).string();
  }

  TempDir dir_;
  RecordingWindow window_;
  DesktopType desktop_;
  CMainDialog dialog_{window_, desktop_};
};

using DialogTest = DialogTestOn<EmptyDesktop>;

// The record's lines of SetBusyState, in order.
inline std::vector<std::string> BusyCalls(bool running) {
  const char* off = running ? " 0" : " 1";
  return {"EnableControl 1005" + std::string(off), "EnableControl 1" + std::string(off),
          "EnableControl 1002" + std::string(off), "EnableControl 1015" + std::string(off),
          std::string("EnableControl 1008") + (running ? " 1" : " 0")};
}

}  // namespace tolven::testing
