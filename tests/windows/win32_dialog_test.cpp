// The real main dialog of TOLVEN.EXE (template 102) under Wine: its controls as the template
// places them, the start state, loading tiles through an injected chooser, the buttons during and
// after an export, Abort mid-export, the messages, the about box and the keys.
#include <windows.h>
// Need <windows.h> first.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/control_ids.h"
#include "app/dialog_template.h"
#include "app/input_check.h"
#include "app/main_dialog.h"
#include "convert/export.h"
#include "convert/fgd_input.h"
#include "options/conversion_options.h"
#include "shade/shade_link.h"
#include "shade/win32_desktop.h"
#include "win32_test_support.h"
#include "win32gui/main_window.h"
#include "win32gui/resource_ids.h"

namespace tolven::win32test {
namespace {
namespace ids = control_ids;
using std::chrono::milliseconds;
using win32gui::MainWindow;

// The literals of this file are cp932, as the dialog's texts are.
enum class Kind { kButton, kEdit, kCombo, kRadio, kList, kLabel, kGroup, kProgress };

// One expected row of the start state. Positions and sizes are in dialog units and go through
// DialogUnitsToPixels before they are compared. For edits and the combo, caption is the text the
// field starts with. A row is matched to a child window by its index, so a new row has to stand at
// its place in the template. A height of 0 leaves the bottom edge unchecked.
struct TemplateControl {
  int id;  // -1 for labels and group boxes, which are found by caption
  Kind kind;
  const char* caption;
  int x, y, w, h;
  bool enabled;  // at start-up
};

// Template 102 as the user meets it right after start-up, in template (tab) order.
const TemplateControl kTemplate[] = {
    {ids::kOpenMapData, Kind::kButton, "地図データを開く...", 7, 7, 75, 15, true},
    {ids::kSeaValue, Kind::kEdit, "-9999", 33, 41, 28, 14, true},
    {ids::kRatio, Kind::kCombo, "100", 95, 42, 30, 0, true},  // closed, its height is its own
    {ids::kBaseX, Kind::kEdit, "0", 42, 59, 82, 14, true},
    {ids::kBaseZ, Kind::kEdit, "0", 42, 77, 82, 14, true},
    {ids::kDensity1, Kind::kRadio, "1/1", 140, 50, 23, 10, true},
    {ids::kDensity2, Kind::kRadio, "1/2", 140, 61, 23, 10, true},
    {ids::kDensity4, Kind::kRadio, "1/4", 140, 73, 22, 10, true},
    {-1, Kind::kGroup, "ﾃﾞｰﾀ密度", 133, 38, 42, 53, true},
    {ids::kSurfaceFaces, Kind::kRadio, "3DFACE", 188, 50, 43, 10, true},
    {ids::kSurfaceBezier, Kind::kRadio, "ベジェ曲面", 188, 60, 43, 10, true},
    {-1, Kind::kGroup, "DXF", 181, 38, 56, 53, true},
    {-1, Kind::kGroup, "作成オプション", 7, 26, 237, 72, true},
    {ids::kCreateShade, Kind::kButton, "Shade 作成", 250, 30, 58, 14, false},
    {ids::kCreateDxf, Kind::kButton, "DXF 作成", 250, 47, 58, 14, false},
    {ids::kAbort, Kind::kButton, "処理中止", 250, 65, 58, 14, false},
    {ids::kAppAbout, Kind::kButton, "TOLVENについて...", 159, 207, 91, 14, true},
    {ids::kOk, Kind::kButton, "終了", 258, 207, 50, 14, true},
    {ids::kTileList, Kind::kList, "", 7, 106, 301, 65, true},
    {-1, Kind::kLabel, "縦横比", 69, 44, 24, 8, true},
    {-1, Kind::kLabel, "海域", 14, 43, 16, 8, true},
    {-1, Kind::kLabel, "基点", 14, 63, 16, 8, true},
    {-1, Kind::kLabel, "X", 33, 62, 8, 8, true},
    {-1, Kind::kLabel, "Z", 33, 80, 8, 8, true},
    {ids::kName, Kind::kEdit, "", 155, 7, 153, 14, true},
    {ids::kProgress, Kind::kProgress, "", 7, 183, 301, 14, true},
    {-1, Kind::kLabel, "名前：", 131, 7, 20, 8, true},
};

// Callers compare the class name as narrow text. The buffer starts zeroed, so a failed call gives
// an empty string and not stack contents.
std::string ClassOf(HWND window) {
  char name[64] = {};
  ::GetClassNameA(window, name, sizeof name);
  return name;
}

// The children of dialog in creation (template) order.
std::vector<HWND> Children(HWND dialog) {
  // The walk goes from sibling to sibling and does not descend, so the edit field inside the combo
  // is not counted. The tests index the result against kTemplate followed by kMainDialogAdditions.
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

// Maps the window's screen rectangle into the dialog's client area as two corner points. The
// result therefore holds edges in right and bottom, not a width and a height, which is the form
// DialogUnitsToPixels returns too.
RECT ClientRectOf(HWND dialog, HWND control) {
  RECT rect;
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The dialog manager maps a control's position and its size each on their own.
RECT DialogUnitsToPixels(HWND dialog, int x, int y, int w, int h) {
  // The size travels in right and bottom, so that MapDialogRect scales and rounds it apart from
  // the position. Adding first could miss by a pixel: with a horizontal base unit of 6, x 7 gives
  // 10.5, rounded to 11, and w 75 gives 112.5, rounded to 113, so the right edge is 124, whereas
  // mapping 82 at once gives 123.
  RECT rect{x, y, w, h};
  ::MapDialogRect(dialog, &rect);
  return RECT{rect.left, rect.top, rect.left + rect.right, rect.top + rect.bottom};
}

int ProgressPosition(HWND progress) {
  return static_cast<int>(::SendMessageA(progress, PBM_GETPOS, 0, 0));
}

// The message's return value carries just one of the two limits, chosen by wParam, so both are
// read from the PBRANGE and the return value is dropped.
std::pair<int, int> ProgressRange(HWND progress) {
  PBRANGE range = {};
  ::SendMessageA(progress, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  return {range.iLow, range.iHigh};
}

// The row goes in wParam and the column in iSubItem. The list view writes into the caller's
// buffer, so pszText and cchTextMax must be set before the message is sent. Text is cut at 255
// bytes, well above the 20-byte map names read here.
std::string ListText(HWND list, int row, int column) {
  char text[256] = {};
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

// The length test has to come first. For a text shorter than end the subtraction would wrap round
// to a huge position, and compare would throw std::out_of_range.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The dialog of the program, shown modeless so that the test drives it between its messages.
class Win32DialogTest : public ::testing::Test {
 protected:
  // Builds the window and the dialog logic, wires them together and then creates the real window.
  // The handlers are set before Create because the start-up itself goes through the init handler
  // to OnInitDialog. A failed ASSERT in here skips the test body, but TearDown still runs, so it
  // has to cope with an empty window_.
  void SetUp() override {
    // The captions are compared byte for byte with what the narrow Win32 calls return, so under
    // another code page the Japanese texts would differ for reasons that have nothing to do with
    // the dialog.
    ASSERT_EQ(::GetACP(), 932u) << "the tests need the Japanese code page: LC_ALL=ja_JP.UTF-8";
    window_ = std::make_unique<MainWindow>(::GetModuleHandleA(nullptr));
    dialog_ = std::make_unique<CMainDialog>(*window_, desktop_);
    window_->SetCommandHandler([this](int id) { dialog_->OnCommand(id); });
    window_->SetInitHandler([this] { return dialog_->OnInitDialog(); });
    // Messages to the user are collected here, so a test can check how many there were, their text
    // and the path they name.
    window_->SetMessageObserver(
        [this](const UserMessage& message) { messages_.push_back(message); });
    // The choosers stand in for the file dialogs. They read tiles_ and dxf_path_ at the moment
    // they are called, so a test can change the answer between two clicks. An empty optional means
    // the user cancelled, and the counters tell whether the dialog was asked for at all.
    window_->SetTileFileChooser([this]() -> std::optional<std::vector<std::string>> {
      ++tile_choices_;
      return tiles_;
    });
    window_->SetDxfPathChooser([this]() -> std::optional<std::string> {
      ++dxf_choices_;
      return dxf_path_;
    });
    ASSERT_TRUE(window_->Create());
    DrainMessages(hwnd());
  }
  void TearDown() override {
    // The window goes first, while dialog_ still exists, because the window's handlers call into
    // dialog_. Draining the thread's queue afterwards keeps leftover messages from reaching the
    // window of the next test.
    window_.reset();
    DrainMessages();
  }

  HWND hwnd() const { return window_->hwnd(); }
  HWND Control(int id) const { return window_->Control(id); }
  // IsWindowEnabled is also FALSE for a null handle, so a control that does not exist reads as
  // disabled here.
  bool Enabled(int id) const { return ::IsWindowEnabled(Control(id)) != FALSE; }
  // A click as the user makes it: nothing happens on a disabled button.
  void Click(int id) {
    ::SendMessageA(Control(id), BM_CLICK, 0, 0);
    // BM_CLICK is sent, not posted, so the button notifies the dialog before SendMessage returns.
    // The drain then handles whatever was posted in the meantime, and the caller can check results
    // straight away.
    DrainMessages(hwnd());
  }
  void SetText(int id, const char* text) { ::SetWindowTextA(Control(id), text); }
  // The list stays in tiles_, so a later click on the open button gets the same tiles unless the
  // test replaces them.
  void LoadTiles(std::vector<std::string> tiles) {
    tiles_ = std::move(tiles);
    Click(ids::kOpenMapData);
  }
  // The button states: open, exit, Shade, DXF, Abort, about.
  std::vector<bool> ButtonStates() const {
    // The order of the ids here is the order of the values in kNoMapData, kLoaded and kRunning.
    // Changing one means changing all of them.
    std::vector<bool> states;
    for (int id : {ids::kOpenMapData, ids::kOk, ids::kCreateShade, ids::kCreateDxf, ids::kAbort,
                   ids::kAppAbout}) {
      states.push_back(Enabled(id));
    }
    return states;
  }

  Win32Desktop desktop_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<CMainDialog> dialog_;
  std::vector<UserMessage> messages_;
  std::optional<std::vector<std::string>> tiles_;
  std::optional<std::string> dxf_path_;
  int tile_choices_ = 0;
  int dxf_choices_ = 0;
};

// The three states the button tests compare with, in the order of ButtonStates: open, exit, Shade,
// DXF, Abort, about. Loading turns on Shade and DXF. During a run Abort and about are the two that
// stay usable, and exit is off, so the dialog cannot be ended from its button under a running
// export.
const std::vector<bool> kNoMapData = {true, true, false, false, false, true};
const std::vector<bool> kLoaded = {true, true, true, true, false, true};
const std::vector<bool> kRunning = {false, false, false, false, true, true};

// Checks the window itself first, then its children against kTemplate, and last the checked
// radios, the focus and the buttons. The expected geometry is computed through the dialog's own
// mapping, so the test does not depend on screen resolution or font metrics.
TEST_F(Win32DialogTest, StartsWithEveryControlOfTheTemplateInItsPlace) {
  EXPECT_EQ(WindowText(hwnd()), "TOLVEN");
  const LONG style = ::GetWindowLongA(hwnd(), GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_SYSMENU) << "no system menu, hence no close box";
  EXPECT_TRUE(::GetWindowLongA(hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
  RECT client;
  ::GetClientRect(hwnd(), &client);
  // The template's size of 315 by 228 units describes the client area, so it is compared with
  // GetClientRect and not with the outer window, which also has the caption and the frame.
  const RECT size = DialogUnitsToPixels(hwnd(), 0, 0, 315, 228);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  // Dialog units are derived from the dialog's font. A substituted font would scale both sides of
  // the position checks alike and go unnoticed there, so the face name is checked on its own.
  LOGFONTA font = {};
  ::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(hwnd(), WM_GETFONT, 0, 0)), sizeof font,
               &font);
  EXPECT_STREQ(font.lfFaceName, "ＭＳ Ｐゴシック");

  // The template's controls come first; the additions beyond it follow (their own test below).
  const std::vector<HWND> children = Children(hwnd());
  // An ASSERT and not an EXPECT, because the loop below indexes children by position and would
  // read past the end of a shorter list.
  ASSERT_EQ(children.size(), std::size(kTemplate) + std::size(kMainDialogAdditions));
  for (std::size_t i = 0; i < std::size(kTemplate); ++i) {
    const TemplateControl& expected = kTemplate[i];
    SCOPED_TRACE(expected.caption);
    const HWND control = children[i];
    // Labels and group boxes have no id of their own to compare, so for them the position in the
    // list, the class and the caption have to do.
    if (expected.id != -1) {
      EXPECT_EQ(::GetDlgCtrlID(control), expected.id);
    }
    switch (expected.kind) {
      case Kind::kButton:
      case Kind::kRadio:
      case Kind::kGroup:
        EXPECT_EQ(ClassOf(control), "Button");
        EXPECT_EQ(WindowText(control), expected.caption);
        break;
      case Kind::kEdit:
        EXPECT_EQ(ClassOf(control), "Edit");
        EXPECT_EQ(WindowText(control), expected.caption);
        break;
      case Kind::kCombo:
        EXPECT_EQ(ClassOf(control), "ComboBox");
        EXPECT_EQ(WindowText(control), expected.caption);
        break;
      case Kind::kLabel:
        EXPECT_EQ(ClassOf(control), "Static");
        EXPECT_EQ(WindowText(control), expected.caption);
        break;
      case Kind::kList:
        EXPECT_EQ(ClassOf(control), WC_LISTVIEWA);
        break;
      case Kind::kProgress:
        EXPECT_EQ(ClassOf(control), PROGRESS_CLASSA);
        break;
    }
    EXPECT_EQ(::IsWindowEnabled(control) != FALSE, expected.enabled);
    const RECT at = ClientRectOf(hwnd(), control);
    const RECT want = DialogUnitsToPixels(hwnd(), expected.x, expected.y, expected.w, expected.h);
    EXPECT_EQ(at.left, want.left);
    EXPECT_EQ(at.top, want.top);
    EXPECT_EQ(at.right, want.right);
    if (expected.h > 0) {
      EXPECT_EQ(at.bottom, want.bottom);
    }
  }
  EXPECT_EQ(::IsDlgButtonChecked(hwnd(), ids::kDensity1), BST_CHECKED);
  EXPECT_EQ(::IsDlgButtonChecked(hwnd(), ids::kSurfaceFaces), BST_CHECKED);
  // GetFocus reports the focus of the calling thread, which works here because the dialog was
  // created on the test's own thread.
  EXPECT_EQ(::GetFocus(), Control(ids::kOpenMapData));
  EXPECT_EQ(ButtonStates(), kNoMapData);
}

TEST_F(Win32DialogTest, TheRatioListHoldsTheTwentyOneEntriesInOrder) {
  const HWND ratio = Control(ids::kRatio);
  ASSERT_EQ(::SendMessageA(ratio, CB_GETCOUNT, 0, 0), 21);
  for (int i = 0; i < 21; ++i) {
    char text[16] = {};
    ::SendMessageA(ratio, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    // The entries run from 100 to 200 in steps of 5: index 0 is "100", index 4 is "120" and index
    // 20 is "200".
    EXPECT_EQ(std::string(text), std::to_string(100 + 5 * i));
  }
}

TEST_F(Win32DialogTest, TheTileListHasItsTwoColumnsAndNoRows) {
  const HWND list = Control(ids::kTileList);
  EXPECT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
  const char* const headings[] = {"ファイル", "図名"};
  const int widths[] = {150, 400};
  for (int column = 0; column < 2; ++column) {
    char text[64] = {};
    LVCOLUMNA item = {};
    // The mask selects the members the list view fills in. A member whose flag is missing would
    // keep its zero, and its check below would test nothing real.
    item.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ASSERT_TRUE(::SendMessageA(list, LVM_GETCOLUMNA, static_cast<WPARAM>(column),
                               reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(text, headings[column]);
    EXPECT_EQ(item.cx, widths[column]);
    EXPECT_EQ(item.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
  }
  const LONG style = ::GetWindowLongA(list, GWL_STYLE);
  EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_TRUE(style & LVS_SINGLESEL);
  EXPECT_TRUE(style & LVS_NOSORTHEADER);
  // Without a tab stop the list is passed over by Tab, which is why the Tab test expects the name
  // field directly after the exit button although the list stands between them in the template.
  EXPECT_FALSE(style & WS_TABSTOP);
}

TEST_F(Win32DialogTest, OpeningTheSamplesFillsTheListTheNameAndTheProgressRange) {
  LoadTiles(RidgeTiles());
  EXPECT_EQ(tile_choices_, 1);
  const HWND list = Control(ids::kTileList);
  ASSERT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 4);
  const char* const files[] = {"533945.mem", "533946.mem", "533935.mem", "533936.mem"};
  const char* const names[] = {"北尾根", "西谷", "東沢", "南平"};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(ListText(list, row, 0), files[row]);
    const std::string map_name = ListText(list, row, 1);
    // The list keeps the map name with its padding. A name such as the first one takes 6 bytes in
    // cp932, so 14 bytes of filling follow it. The name field, checked further down, shows the
    // same name without them.
    EXPECT_EQ(map_name.size(), 20u) << "the whole 20 bytes, full-width spaces included";
    // Searching backwards from position 0 can match at the start alone, so this is a test for a
    // prefix.
    EXPECT_EQ(map_name.rfind(names[row], 0), 0u) << row;
  }
  EXPECT_EQ(WindowText(Control(ids::kName)), "北尾根");
  // The range grows by 200 for each tile: four tiles give 800, and the single coast tile gives
  // 200.
  EXPECT_EQ(ProgressRange(Control(ids::kProgress)), std::make_pair(0, 800));
  EXPECT_EQ(ProgressPosition(Control(ids::kProgress)), 0);
  EXPECT_EQ(ButtonStates(), kLoaded);
}

TEST_F(Win32DialogTest, ACancelledOpenDialogChangesNothing) {
  LoadTiles(CoastTiles());
  tiles_ = std::nullopt;
  Click(ids::kOpenMapData);
  // The second count proves that the chooser really was asked again. Without it the test would
  // also pass if the click had done nothing.
  EXPECT_EQ(tile_choices_, 2);
  EXPECT_EQ(::SendMessageA(Control(ids::kTileList), LVM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(ButtonStates(), kLoaded);
}

TEST_F(Win32DialogTest, LoadingShowsATypedRatioAsTheFirstEntryThatBeginsWithIt) {
  // The ratio goes round in a circle here. The click on DXF takes the typed "12" into the options,
  // and the next load writes the options back to the controls, where the combo selects the first
  // entry starting with "12". Going through 100, 105, 110, 115, 120, that is index 4.
  LoadTiles(CoastTiles());
  SetText(ids::kRatio, "12");
  dxf_path_ = std::nullopt;  // the saving direction runs, then the save dialog is cancelled
  Click(ids::kCreateDxf);
  EXPECT_EQ(dialog_->options().ratio, "12");
  LoadTiles(CoastTiles());
  EXPECT_EQ(WindowText(Control(ids::kRatio)), "120");
  EXPECT_EQ(::SendMessageA(Control(ids::kRatio), CB_GETCURSEL, 0, 0), 4);
}

TEST_F(Win32DialogTest, TheButtonsAreBusyDuringAnExportAndIdleAfterIt) {
  TempFolder temp;
  dxf_path_ = temp.File("terrain.dxf");
  LoadTiles(CoastTiles());
  std::vector<bool> during;
  // The observer runs from inside the export's message pump, so it sees the buttons while the work
  // is going on. It keeps the first look alone, and an export that never pumped would leave the
  // vector empty and fail the comparison with kRunning.
  window_->SetPumpObserver([&] {
    if (during.empty()) during = ButtonStates();
  });
  Click(ids::kCreateDxf);
  EXPECT_EQ(during, kRunning);
  EXPECT_EQ(ButtonStates(), kLoaded);
  // The flag is still 1 after an export that ran to its end and 0 after one that was aborted, as
  // the Abort test shows. Other tests use it to tell the two apart.
  EXPECT_EQ(dialog_->ProcessingFlag(), 1);
  // The 3DFACE writer ends one line pair short of the range.
  EXPECT_EQ(ProgressPosition(Control(ids::kProgress)), 199);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(EndsWith(ReadFileBytes(*dxf_path_), "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"));
}

// The same choice in two forms: the radio buttons to click in the dialog, and the option values
// that tolven-convert takes. Both halves of a row must mean the same surface and density, or the
// byte comparison fails.
struct ExportCase {
  const char* label;
  int surface_radio;
  int density_radio;
  const char* surface_option;
  const char* density_option;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one that Win32DialogTest already has.
class Win32ExportTest : public Win32DialogTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(Win32ExportTest, WritesTheFileTolvenConvertWrites) {
  const ExportCase& c = GetParam();
  TempFolder temp;
  dxf_path_ = temp.File("dialog.dxf");
  const std::string cli_file = temp.File("cli.dxf");
  LoadTiles(RidgeTiles());
  Click(c.surface_radio);
  Click(c.density_radio);
  Click(ids::kCreateDxf);
  EXPECT_EQ(dxf_choices_, 1);
  EXPECT_TRUE(messages_.empty());

  std::vector<std::string> arguments = {
      "-q", "--surface", c.surface_option, "--density", c.density_option, "-o", cli_file};
  // The tiles are passed in the order the dialog loaded them, so both programs get the same input.
  for (const std::string& tile : RidgeTiles()) arguments.push_back(tile);
  ASSERT_EQ(RunProgram(TOLVEN_CONVERT_EXE, arguments), 0);
  const std::string written = ReadFileBytes(*dxf_path_);
  // Guards the comparison below, which two empty files would pass.
  EXPECT_GT(written.size(), 1000u);
  // Compared inside EXPECT_TRUE so that a failure prints one short line. EXPECT_EQ would dump both
  // files into the log.
  EXPECT_TRUE(written == ReadFileBytes(cli_file)) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(BothSurfaces, Win32ExportTest,
                         ::testing::Values(ExportCase{"FacesEverySecondPoint", ids::kSurfaceFaces,
                                                      ids::kDensity2, "faces", "1/2"},
                                           ExportCase{"BezierEveryFourthPoint", ids::kSurfaceBezier,
                                                      ids::kDensity4, "bezier", "1/4"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Win32DialogTest, AClickOnAbortEndsTheExportWithAWellFormedFile) {
  TempFolder temp;
  dxf_path_ = temp.File("aborted.dxf");
  LoadTiles(RidgeTiles());
  int pumps = 0;
  window_->SetPumpObserver([&] {
    // Waits for the thousandth call so that the abort falls in the middle of the work, with some
    // faces already written, which the count below relies on.
    if (++pumps == 1000) {
      // The click waits in the queue like a user's; the pump takes it at its next look.
      ::PostMessageA(Control(ids::kAbort), BM_CLICK, 0, 0);
      window_->pump().LookNow();
    }
  });
  Click(ids::kCreateDxf);
  EXPECT_EQ(dialog_->ProcessingFlag(), 0);
  EXPECT_EQ(ButtonStates(), kLoaded);
  const std::string written = ReadFileBytes(*dxf_path_);
  // An aborted file must still open its ENTITIES section and close it with ENDSEC and EOF, so that
  // a reader of DXF meets a complete structure with fewer entities.
  EXPECT_TRUE(written.rfind("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n", 0) == 0);
  EXPECT_TRUE(EndsWith(written, "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"));
  // Far fewer faces than the 4 x 199 x 199 of a whole export.
  std::size_t faces = 0;
  for (std::size_t at = written.find("3DFACE"); at != std::string::npos;
       at = written.find("3DFACE", at + 1)) {
    ++faces;
  }
  EXPECT_GT(faces, 0u);
  // A whole export of the four tiles would give 4 x 199 x 199 = 158404 faces, as 200 points in a
  // row have 199 gaps between them. The limit is about an eighth of that, which leaves room for
  // differences in how often the pump runs.
  EXPECT_LT(faces, 20000u);
  EXPECT_LT(ProgressPosition(Control(ids::kProgress)), 800);
}

TEST_F(Win32DialogTest, AnInvalidOptionIsReportedBeforeAnySaveDialog) {
  LoadTiles(CoastTiles());
  SetText(ids::kSeaValue, "abc");
  Click(ids::kCreateDxf);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, kInvalidOptionsMessage);
  // The options are checked before the path is asked for, so the user does not pick a file name
  // for an export that cannot start.
  EXPECT_EQ(dxf_choices_, 0);
  EXPECT_EQ(ButtonStates(), kLoaded);
}

TEST_F(Win32DialogTest, AFileThatCannotBeCreatedIsNamedInTheMessage) {
  TempFolder temp;
  // The folder does not exist, so creating the file fails whatever rights the test runs with. The
  // path in the message has to be the very one the chooser returned.
  dxf_path_ = temp.File("no such folder\\terrain.dxf");
  LoadTiles(CoastTiles());
  Click(ids::kCreateDxf);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].path, *dxf_path_);
  EXPECT_FALSE(messages_[0].text.empty());
  EXPECT_EQ(ButtonStates(), kLoaded);
}

TEST_F(Win32DialogTest, TheShadeCommandSaysSoWhenNoShadeIsRunning) {
  LoadTiles(CoastTiles());
  // The fixture uses the real Win32Desktop, so this test expects that no Shade is running in the
  // same session.
  Click(ids::kCreateShade);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, kShadeNotRunningMessage);
  EXPECT_EQ(ButtonStates(), kLoaded);
}

TEST_F(Win32DialogTest, EscAndCloseRequestsAreDroppedAndTheExitButtonEndsTheDialog) {
  ::SendMessageA(hwnd(), WM_COMMAND, IDCANCEL, 0);
  ::SendMessageA(hwnd(), WM_CLOSE, 0, 0);
  DrainMessages(hwnd());
  // IDCANCEL is what the dialog manager makes of Esc. Neither it nor WM_CLOSE may end the dialog,
  // which leaves the exit button as the way out, and that button first takes the fields into the
  // options.
  EXPECT_FALSE(window_->ended());
  SetText(ids::kName, "終わり");
  Click(ids::kOk);
  EXPECT_TRUE(window_->ended());
  EXPECT_EQ(dialog_->options().name, "終わり") << "the saving direction ran";
}

TEST_F(Win32DialogTest, EnterInAnEditFieldReachesTheDefaultExitButton) {
  ::SetFocus(Control(ids::kSeaValue));
  ::PostMessageA(Control(ids::kSeaValue), WM_KEYDOWN, VK_RETURN, 0);
  // The key was posted, not sent, because dialog keys are translated while messages are taken from
  // the queue. A sent WM_KEYDOWN would go straight to the edit field and not reach the default
  // button.
  DrainMessages(hwnd());
  EXPECT_TRUE(window_->ended());
}

// Posts a key press and its release to the control. The lParam of the release has bits 30 and 31
// set, as a real WM_KEYUP has: the key was down before and is now going up.
void PressKey(HWND control, WPARAM key) {
  ::PostMessageA(control, WM_KEYDOWN, key, 0);
  ::PostMessageA(control, WM_KEYUP, key, 0xC0000000);
}

TEST_F(Win32DialogTest, TabFollowsTheTemplateOrderPastDisabledButtons) {
  // From the open button: sea value, ratio, base X, base Z, the checked radio buttons, then the
  // about button (Shade, DXF and Abort are disabled), exit, name, and round to the open button.
  const int order[] = {ids::kSeaValue, ids::kRatio,        ids::kBaseX,    ids::kBaseZ,
                       ids::kDensity1, ids::kSurfaceFaces, ids::kAppAbout, ids::kOk,
                       ids::kName,     ids::kOpenMapData};
  // Each press starts from the focus the previous one left, so one wrong stop shifts all the later
  // ones, and the first failure is the one to look at. The tenth press closes the circle.
  for (const int expected : order) {
    PressKey(::GetFocus(), VK_TAB);
    DrainMessages(hwnd());
    HWND focus = ::GetFocus();
    // The combo's edit field stands for the combo.
    if (::GetParent(focus) != hwnd()) focus = ::GetParent(focus);
    EXPECT_EQ(::GetDlgCtrlID(focus), expected);
  }
}

TEST_F(Win32DialogTest, EnterAndEscDoNotActAsDialogKeysDuringAnExport) {
  TempFolder temp;
  dxf_path_ = temp.File("terrain.dxf");
  LoadTiles(CoastTiles());
  ::SetFocus(Control(ids::kSeaValue));
  int pumps = 0;
  window_->SetPumpObserver([&] {
    // By the hundredth call the export is well under way. Outside an export the Enter posted here
    // would press the default exit button, as the test of that key shows, so a window that has not
    // ended proves that the pump leaves dialog keys untranslated.
    if (++pumps == 100) {
      PressKey(Control(ids::kSeaValue), VK_RETURN);
      PressKey(Control(ids::kSeaValue), VK_ESCAPE);
      window_->pump().LookNow();
    }
  });
  Click(ids::kCreateDxf);
  EXPECT_FALSE(window_->ended()) << "Enter during the export did not reach the exit button";
  EXPECT_EQ(dialog_->ProcessingFlag(), 1) << "the export ran to its end";
  EXPECT_EQ(ButtonStates(), kLoaded);
}

// Another thread of the test finds a window the dialog opens modally, reads it and closes it.
struct ModalWindowCheck {
  std::string title;
  std::vector<std::string> static_texts;
  bool has_icon = false;
  // Stays false when the window did not appear in time. Tests look at this first, because the
  // other members are then still at their defaults.
  bool found = false;
};

// The visible dialog titled title that owner owns, or nullptr.
HWND FindOwnedDialog(HWND owner, const char* title) {
  // "#32770" is the system's window class for dialogs. The main dialog bears the title TOLVEN as
  // well, just like a message box, so the title alone is not enough. The search goes on past
  // windows that have another owner or are not visible yet.
  for (HWND window = ::FindWindowExA(nullptr, nullptr, "#32770", title); window != nullptr;
       window = ::FindWindowExA(nullptr, window, "#32770", title)) {
    if (::GetWindow(window, GW_OWNER) == owner && ::IsWindowVisible(window)) return window;
  }
  return nullptr;
}

// Starts a thread that waits for the modal window, copies its texts into check and dismisses it
// with OK. It has to be started before the window opens, because the opening call blocks the
// test's thread until the window is closed. The caller keeps check and title alive and joins the
// thread before relying on the results.
std::thread CloseWhenOpen(HWND owner, const char* title, ModalWindowCheck* check) {
  return std::thread([owner, title, check] {
    HWND window = nullptr;
    // Up to 2000 looks, 5 ms apart, so the thread gives up after about ten seconds instead of
    // waiting for good.
    for (int i = 0; i < 2000 && window == nullptr; ++i) {
      window = FindOwnedDialog(owner, title);
      if (window == nullptr) ::Sleep(5);
    }
    if (window == nullptr) return;
    check->found = true;
    check->title = WindowText(window);
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (ClassOf(child) != "Static") continue;
      if ((::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        // The message crosses threads. It gets its answer because the thread that owns the window
        // is inside the modal loop, which also serves sent messages.
        check->has_icon = check->has_icon || ::SendMessageA(child, STM_GETICON, 0, 0) != 0;
      } else {
        check->static_texts.push_back(WindowText(child));
      }
    }
    ::PostMessageA(window, WM_COMMAND, IDOK, 0);
  });
}

TEST_F(Win32DialogTest, AMessageBoxHasTheCaptionTolvenTheIconAndTheText) {
  ModalWindowCheck check;
  std::thread closer = CloseWhenOpen(hwnd(), "TOLVEN", &check);
  // Blocks until the closer thread has pressed OK. The box shows the text and the path on two
  // lines, which is what the loop below looks for.
  win32gui::ShowUserMessage(hwnd(), UserMessage{kShadeNotRunningMessage, "C:\\x.dxf", ""});
  closer.join();
  ASSERT_TRUE(check.found);
  EXPECT_TRUE(check.has_icon) << "the exclamation icon";
  bool text_found = false;
  for (const std::string& text : check.static_texts) {
    text_found = text_found || text == std::string(kShadeNotRunningMessage) + "\nC:\\x.dxf";
  }
  EXPECT_TRUE(text_found);
}

TEST_F(Win32DialogTest, TheAboutBoxShowsTheVersionAndTheIcon) {
  ModalWindowCheck check;
  std::thread closer = CloseWhenOpen(hwnd(), "バージョン情報", &check);
  Click(ids::kAppAbout);
  closer.join();
  ASSERT_TRUE(check.found);
  EXPECT_TRUE(check.has_icon);
  // Exactly one static besides the icon, so a second line of text in the about box would fail here
  // and not slip by.
  ASSERT_EQ(check.static_texts.size(), 1u);
  EXPECT_EQ(check.static_texts[0], "TOLVEN  Version 3.0");
}

TEST_F(Win32DialogTest, TheAboutBoxOpenedDuringAnExportHoldsItUntilItIsClosed) {
  TempFolder temp;
  dxf_path_ = temp.File("terrain.dxf");
  LoadTiles(CoastTiles());
  ModalWindowCheck check;
  std::thread closer;
  int pumps = 0;
  int pumps_when_closed = -1;
  window_->SetPumpObserver([&] {
    // LookNow dispatches the posted click right here, inside the observer's hundredth call. The
    // about box then runs its own modal loop, and the export continues only after LookNow has
    // returned.
    if (++pumps == 100) {
      closer = CloseWhenOpen(hwnd(), "バージョン情報", &check);
      ::PostMessageA(Control(ids::kAppAbout), BM_CLICK, 0, 0);
      window_->pump().LookNow();
    }
    // The closer sets found before it posts OK, so by call 101 it must be true if the export
    // really waited. The value stays -1 if there was no call 101 and becomes 0 if the export went
    // on before the closer had seen the box.
    if (pumps == 101) pumps_when_closed = check.found ? pumps : 0;
  });
  Click(ids::kCreateDxf);
  // With fewer than 100 pump calls the thread was never started, and joining such a thread would
  // throw.
  if (closer.joinable()) closer.join();
  EXPECT_TRUE(check.found) << "the about box opened inside the export's pump";
  EXPECT_EQ(pumps_when_closed, 101) << "the export went on only once the box was closed";
  EXPECT_EQ(dialog_->ProcessingFlag(), 1);
  EXPECT_EQ(ButtonStates(), kLoaded);
  const std::string written = ReadFileBytes(*dxf_path_);
  EXPECT_TRUE(EndsWith(written, "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"));
}

TEST_F(Win32DialogTest, TheWindowCarriesTheApplicationIconInBothSizes) {
  const auto big = reinterpret_cast<HICON>(::SendMessageA(hwnd(), WM_GETICON, ICON_BIG, 0));
  const auto small = reinterpret_cast<HICON>(::SendMessageA(hwnd(), WM_GETICON, ICON_SMALL, 0));
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  ICONINFO info = {};
  // GetIconInfo creates copies of the colour and mask bitmaps that belong to the caller, so both
  // are deleted at the end of the test.
  ASSERT_TRUE(::GetIconInfo(big, &info));
  BITMAP bitmap = {};
  ::GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, ::GetSystemMetrics(SM_CXICON));
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
}

// The resources of the program (linked into this test as into TOLVEN.EXE).
std::string VersionString(const char* name) {
  // A null module means the running executable, here the test program itself, which has the same
  // resources linked in.
  char module[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, module, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(module, &ignored);
  // The texts in brackets cannot match an expected value, so a failed comparison shows in its
  // output which of the three lookups went wrong.
  if (size == 0) return "(no version resource)";
  std::vector<char> data(size);
  if (!::GetFileVersionInfoA(module, 0, size, data.data())) return "(unreadable)";
  char* value = nullptr;
  UINT length = 0;
  // The block name is made of the language and the code page as hexadecimal digits: 0411 is
  // Japanese, and 03a4 is 932. A resource stored under another pair would be reported as missing.
  const std::string key = std::string("\\StringFileInfo\\041103a4\\") + name;
  if (!::VerQueryValueA(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) {
    return "(missing)";
  }
  // value points into data, so the text has to be copied before data is released at the return.
  return std::string(value);
}

TEST(Win32Resources, TheVersionIsTolven3InJapanese) {
  EXPECT_EQ(VersionString("ProductName"), "TOLVEN");
  EXPECT_EQ(VersionString("FileDescription"), "TOLVEN");
  EXPECT_EQ(VersionString("InternalName"), "TOLVEN");
  EXPECT_EQ(VersionString("OriginalFilename"), "TOLVEN.EXE");
  EXPECT_EQ(VersionString("FileVersion"), "3.0");
  EXPECT_EQ(VersionString("ProductVersion"), "3.0");
}

TEST(Win32Resources, TheManifestBringsVersion6OfTheCommonControls) {
  const HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCEA(1), RT_MANIFEST);
  ASSERT_NE(found, nullptr);
  // A resource has no terminating zero, so the string is built from the pointer and the size
  // together.
  const std::string manifest(
      static_cast<const char*>(::LockResource(::LoadResource(nullptr, found))),
      ::SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  // The loader took it: the program's comctl32.dll is the side-by-side one of version 6.
  ACTCTX_SECTION_KEYED_DATA data = {};
  // The call checks cbSize to learn which form of the structure it was given, so it must be set
  // beforehand.
  data.cbSize = sizeof data;
  EXPECT_TRUE(::FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                         "comctl32.dll", &data));
}

TEST(Win32Resources, TheIconHasA32And16PixelImageIn16Colours) {
  const HRSRC group = ::FindResourceA(nullptr, MAKEINTRESOURCEA(128), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  // GRPICONDIR: reserved, type, count, then 14-byte entries (width, height, colours, ...).
  const auto* bytes =
      static_cast<const unsigned char*>(::LockResource(::LoadResource(nullptr, group)));
  ASSERT_NE(bytes, nullptr);
  // The count is stored low byte first, so it is put together from bytes 4 and 5.
  const int count = bytes[4] | (bytes[5] << 8);
  ASSERT_EQ(count, 2);
  std::vector<std::pair<int, int>> images;
  for (int i = 0; i < count; ++i) {
    // The header takes 6 bytes, so the entries begin at offsets 6 and 20.
    const unsigned char* entry = bytes + 6 + 14 * i;
    images.emplace_back(entry[0], entry[2]);  // width, colour count
  }
  // The pairs are width and then colour count, so the 16 in the first pair is a number of colours,
  // while the second pair has both a width of 16 and 16 colours.
  EXPECT_EQ(images, (std::vector<std::pair<int, int>>{{32, 16}, {16, 16}}));
}

struct PathsCase {
  const char* label;
  // A std::string, because the zeros are part of the data. The cases use the s suffix for this:
  // built from a plain character pointer the text would end at the first zero.
  std::string buffer;  // the open dialog's result, zero-separated, ending in two zeros
  std::vector<std::string> paths;
};

class SelectedPathsTest : public ::testing::TestWithParam<PathsCase> {};

TEST_P(SelectedPathsTest, JoinsTheFolderAndEachName) {
  const std::string& buffer = GetParam().buffer;
  // The size is passed along because the buffer has zeros inside it. With one entry that entry is
  // already the full path. With several the first is the folder, which is joined to each name that
  // follows, and no second backslash is added after a drive root such as D:\.
  EXPECT_EQ(win32gui::SelectedPaths(buffer.data(), buffer.size()), GetParam().paths);
}

using namespace std::string_literals;
// The literals are broken after each zero that a digit follows. Written in one piece, the zero and
// the first digits of 533945 would be read as a single octal escape, \053, and the name would lose
// its start.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectedPathsTest,
    ::testing::Values(PathsCase{"OneFile", "C:\\tiles\\533945.mem\0\0"s, {"C:\\tiles\\533945.mem"}},
                      PathsCase{"SeveralFiles",
                                "C:\\tiles\0"
                                "533945.mem\0"
                                "533946.mem\0\0"s,
                                {"C:\\tiles\\533945.mem", "C:\\tiles\\533946.mem"}},
                      PathsCase{"RootOfADrive",
                                "D:\\\0"
                                "533945.mem\0"
                                "533946.mem\0\0"s,
                                {"D:\\533945.mem", "D:\\533946.mem"}},
                      // 表 is 0x95 0x5C: its trail byte is no backslash.
                      PathsCase{"FolderEndingInADoubleByteCharacter",
                                "C:\\\x95\x5c\0"
                                "533945.mem\0"
                                "533946.mem\0\0"s,
                                {"C:\\\x95\x5c\\533945.mem", "C:\\\x95\x5c\\533946.mem"}},
                      PathsCase{"Nothing", "\0\0"s, {}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tolven::win32test

namespace tolven::win32test {
namespace {
namespace ids = control_ids;

// The button of the settings and the outcome line, made where the template leaves room, after
// the template's controls; neither takes a tab stop.
TEST_F(Win32DialogTest, TheAdditionsSitWhereTheTemplateLeavesRoom) {
  const std::vector<HWND> children = Children(hwnd());
  // The additions are found by counting on from the end of the template's controls, so the total
  // has to be right before children is indexed.
  ASSERT_EQ(children.size(), std::size(kTemplate) + std::size(kMainDialogAdditions));
  for (std::size_t i = 0; i < std::size(kMainDialogAdditions); ++i) {
    // The qualified name is needed: inside this namespace TemplateControl alone means the test's
    // own struct, not the one from the program's header.
    const tolven::TemplateControl& added = kMainDialogAdditions[i];
    const HWND control = children[std::size(kTemplate) + i];
    SCOPED_TRACE(added.id);
    EXPECT_EQ(::GetDlgCtrlID(control), added.id);
    EXPECT_EQ(ClassOf(control), added.kind == TemplateKind::kButton ? "Button" : "Static");
    EXPECT_EQ(WindowText(control), added.caption);
    // Being outside the tab order keeps the ten stops of the Tab test as they are.
    EXPECT_FALSE(::GetWindowLongA(control, GWL_STYLE) & WS_TABSTOP);
    const RECT at = ClientRectOf(hwnd(), control);
    const RECT want = DialogUnitsToPixels(hwnd(), added.x, added.y, added.w, added.h);
    EXPECT_EQ(at.left, want.left);
    EXPECT_EQ(at.top, want.top);
    EXPECT_EQ(at.right, want.right);
    EXPECT_EQ(at.bottom, want.bottom);
  }
}

TEST_F(Win32DialogTest, AFileThatIsNoTileAtAllIsRefusedByName) {
  TempFolder temp;
  const std::string readme = temp.File("README.md");
  {
    std::FILE* file = std::fopen(readme.c_str(), "wb");
    std::fputs("# Samples\n\nThese files are ...\n", file);
    // Closing flushes the buffered text to disk, so the dialog reads the whole content when it
    // opens the file.
    std::fclose(file);
  }
  LoadTiles({readme});
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, NotATileMessage(NotATile::kNoTileText));
  EXPECT_EQ(messages_[0].path, readme);
  EXPECT_EQ(ButtonStates(), kNoMapData);
}

// GSI's download: its mesh in the list where the build reads it, a refusal saying so where not.
TEST_F(Win32DialogTest, AnFgdZipShowsItsMeshOrIsRefusedByABuildWithoutTheReaders) {
  const std::string zip =
      std::string(TOLVEN_SOURCE_DIR) + "\\samples\\fgd\\FG-GML-533945-DEM10B-20161001.zip";
  LoadTiles({zip});
  // What is expected depends on the build. Without the readers, the refusal has to mention DEM,
  // name the ZIP and leave the dialog as if nothing had been opened.
  if (!convert::FgdInputAvailable()) {
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].text.find("DEM"), std::string::npos);
    EXPECT_EQ(messages_[0].path, zip);
    EXPECT_EQ(ButtonStates(), kNoMapData);
    return;
  }
  // The text after << is evaluated only when the check fails, so messages_[0] is not touched while
  // the vector is empty.
  ASSERT_TRUE(messages_.empty()) << messages_[0].text;
  EXPECT_EQ(ListText(Control(ids::kTileList), 0, 0), "533945");
  EXPECT_EQ(WindowText(Control(ids::kName)), "DEM10B_533945");
  // This input enables DXF but not Shade, so the buttons do not match kLoaded and are checked one
  // by one.
  EXPECT_FALSE(Enabled(ids::kCreateShade));
  EXPECT_TRUE(Enabled(ids::kCreateDxf));
}

// The save dialog offers what this build writes, and each format writes tolven-convert's bytes.
TEST_F(Win32DialogTest, TheSaveDialogsTypesWriteTheCommandLinesBytes) {
  TempFolder temp;
  std::vector<std::string> offered;
  std::string chosen_extension = "stl";
  std::string written_path;
  // The lambda refers to the local variables, so the loop below steers it by changing
  // chosen_extension and written_path before each click. It answers with the index of the type in
  // the offered list, and if the wanted extension is not offered it behaves like a cancelled
  // dialog.
  window_->SetOutputChooser([&](const std::vector<WindowLayer::SaveType>& types, int) {
    offered.clear();
    for (const auto& type : types) offered.push_back(type.extension);
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (types[i].extension == chosen_extension) {
        return std::optional(WindowLayer::SavedPath{written_path, static_cast<int>(i)});
      }
    }
    return std::optional<WindowLayer::SavedPath>();
  });
  LoadTiles(CoastTiles());
  // Such a build offers DXF alone, so the chooser, still looking for stl, cancels and no file is
  // written. What it was offered is all there is to check.
  if (!convert::TrueScaleFormatsAvailable()) {
    Click(ids::kCreateDxf);
    EXPECT_EQ(offered, std::vector<std::string>{"dxf"});  // only the DXF of this build
    return;
  }
  struct Input {
    const char* label;
    std::vector<std::string> paths;
  };
  std::vector<Input> inputs = {{"50 m tiles", CoastTiles()}};
  // GSI's 10 m download, as the user opens it.
  if (convert::FgdInputAvailable()) {
    inputs.push_back(
        {"DEM10B ZIP",
         {std::string(TOLVEN_SOURCE_DIR) + "\\samples\\fgd\\FG-GML-533945-DEM10B-20161001.zip"}});
  }
  for (const Input& input : inputs) {
    LoadTiles(input.paths);
    // Checked anew after each load and each export, so a message is blamed on the step that raised
    // it.
    ASSERT_TRUE(messages_.empty()) << messages_[0].text;
    for (const char* format : {"stl", "glb"}) {
      SCOPED_TRACE(std::string(input.label) + ", " + format);
      chosen_extension = format;
      written_path = temp.File(std::string("dialog.") + format);
      Click(ids::kCreateDxf);
      ASSERT_TRUE(messages_.empty()) << messages_[0].text;
      const std::string cli_file = temp.File(std::string("cli.") + format);
      std::vector<std::string> arguments = {"-q", "--format", format, "-o", cli_file};
      for (const std::string& path : input.paths) arguments.push_back(path);
      ASSERT_EQ(RunProgram(TOLVEN_CONVERT_EXE, arguments), 0);
      const std::string expected = ReadFileBytes(cli_file);
      // An empty result of the command line would make the comparison below worthless.
      EXPECT_FALSE(expected.empty());
      EXPECT_TRUE(ReadFileBytes(written_path) == expected) << "the files differ";
      const std::string line = window_->ShownText(ids::kOutcomeLine);
      EXPECT_NE(line.find("EPSG:"), std::string::npos) << line;
      EXPECT_NE(line.find(written_path), std::string::npos) << line;
    }
  }
}

// The preview window: modal to the dialog, the picture of what is loaded with its facts under
// it; closing it gives the dialog back.
TEST_F(Win32DialogTest, ThePreviewWindowShowsThePictureWithItsFacts) {
  EXPECT_FALSE(Enabled(ids::kPreview));  // until something is loaded
  LoadTiles(CoastTiles());
  ASSERT_TRUE(Enabled(ids::kPreview));
  if (!convert::TrueScaleFormatsAvailable()) {
    Click(ids::kPreview);
    EXPECT_EQ(messages_.size(), 1u);  // this build cannot make it, and says so
    return;
  }
  std::string text;
  std::string title;
  bool dialog_disabled = false;
  int shown = 0;
  // The observer runs while the preview is open, so its text, its title and the disabled state of
  // the dialog must be read here. WM_CLOSE is posted so that the window closes after the observer
  // has returned, not underneath it.
  window_->SetPreviewObserver([&](HWND preview) {
    ++shown;
    text = win32gui::PreviewWindowText(preview);
    title = WindowText(preview);
    dialog_disabled = ::IsWindowEnabled(hwnd()) == FALSE;
    ::PostMessageA(preview, WM_CLOSE, 0, 0);
  });
  Click(ids::kPreview);
  EXPECT_TRUE(messages_.empty()) << messages_[0].text;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(title, "プレビュー");
  EXPECT_NE(text.find("格子 200 行 × 200 列, 間隔"), std::string::npos) << text;
  EXPECT_NE(text.find("測地系 Tokyo"), std::string::npos) << text;
  EXPECT_NE(text.find("ピクセル"), std::string::npos) << text;
  EXPECT_TRUE(dialog_disabled);
  // A modal window has to enable its owner again when it closes, or the dialog would stay dead to
  // clicks.
  EXPECT_TRUE(::IsWindowEnabled(hwnd()));
  EXPECT_EQ(ButtonStates(), kLoaded);
}

TEST_F(Win32DialogTest, AfterAnExportTheLineNamesTheFileAndItsSize) {
  TempFolder temp;
  dxf_path_ = temp.File("terrain.dxf");
  LoadTiles(CoastTiles());
  Click(ids::kCreateDxf);
  const std::string line = window_->ShownText(ids::kOutcomeLine);
  EXPECT_EQ(line.rfind("書き出しました", 0), 0u) << line;
  EXPECT_NE(line.find("バイト"), std::string::npos) << line;
  // The line ends with the path exactly as chosen, so nothing may be added after it.
  EXPECT_TRUE(EndsWith(line, *dxf_path_)) << line;
  // A new load clears it.
  LoadTiles(CoastTiles());
  EXPECT_EQ(window_->ShownText(ids::kOutcomeLine), "");
}

TEST_F(Win32DialogTest, AnInvalidOptionIsNamedOnTheLineAndTakesTheFocus) {
  LoadTiles(CoastTiles());
  SetText(ids::kBaseZ, "1.5");
  Click(ids::kCreateDxf);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, kInvalidOptionsMessage);
  // The message box has the general text, and the line adds the name of the field after a colon.
  // The focus goes to that same field, so the user can correct it at once.
  EXPECT_EQ(window_->ShownText(ids::kOutcomeLine),
            std::string(kInvalidOptionsMessage) + ": 基点 Z");
  EXPECT_EQ(::GetFocus(), Control(ids::kBaseZ));
}

TEST_F(Win32DialogTest, TheSettingsDialogsChoicesAreKeptForTheSession) {
  ExportSettings shown_second;
  int opened = 0;
  window_->SetSettingsEditor([&](ExportSettings& settings) {
    ++opened;
    // The first opening changes the settings and returns true, as OK does. The second copies what
    // it is handed and returns false, as a cancelled dialog does. What it was handed shows whether
    // the first choices were kept.
    if (opened == 1) {
      settings.crs = 6677;
      settings.fill_missing = true;
      return true;
    }
    shown_second = settings;
    return false;
  });
  Click(ids::kExportSettings);
  Click(ids::kExportSettings);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(shown_second.crs, 6677);
  EXPECT_TRUE(shown_second.fill_missing);
}

// The real settings dialog (template 103), worked from a timer inside its modal loop: what the
// test does at each step, then which step comes next.
struct SettingsScript {
  HWND main = nullptr;
  // The next action to take: 0 enters a bad bound, 1 answers the refusal, 2 enters usable values,
  // and 3 means that nothing is left to do.
  int step = 0;
  std::string kept_error;  // the bound's field as the dialog opened
  std::string refusal;     // the message box's text
  bool focus_on_bound = false;
  bool done = false;
};
// A timer callback gets no pointer of its own from the caller, so the script is reached through
// this global. It has to be set before the timer starts and stay valid until the timer is killed.
SettingsScript* g_settings_script = nullptr;

// A visible dialog of this thread titled title, owned by owner.
HWND OwnedDialog(HWND owner, const std::string& title) {
  // Carries the search terms into the enumeration and the result out of it through the one LPARAM.
  // The callback cannot capture anything, since it has to convert to a plain function pointer.
  struct Search {
    HWND owner;
    const std::string* title;
    HWND found = nullptr;
  } search{owner, &title};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM lparam) -> BOOL {
        auto* search = reinterpret_cast<Search*>(lparam);
        if (::IsWindowVisible(window) && ::GetWindow(window, GW_OWNER) == search->owner &&
            WindowText(window) == *search->title) {
          search->found = window;
          // Ends the enumeration at the first match. Returning TRUE goes on to the thread's next
          // window.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Runs on the test's own thread, whenever a message loop there dispatches the timer, including the
// modal loops of the settings dialog and of its message box. Each tick does at most one step and
// returns, so the dialog can react before the next.
void CALLBACK WorkSettingsDialog(HWND, UINT, UINT_PTR, DWORD) {
  SettingsScript& script = *g_settings_script;
  const HWND settings = OwnedDialog(script.main, "出力設定");
  // The dialog is not on screen yet, or is gone already. The next tick looks again.
  if (settings == nullptr) return;
  switch (script.step) {
    case 0:  // an unusable bound, then OK
      script.kept_error = WindowText(::GetDlgItem(settings, TOLVEN_IDC_MAX_ERROR));
      ::SetDlgItemTextA(settings, TOLVEN_IDC_MAX_ERROR, "abc");
      ::PostMessageA(settings, WM_COMMAND, IDOK, 0);
      // Reached at once because OK was posted. Had it been sent, the refusal's box would open
      // inside this call, with the step still 0 while further ticks came in.
      script.step = 1;
      break;
    case 1:  // the refusal's box: read it, close it
      // The step moves on only when the box has been found, so ticks that come before it opens
      // simply try again.
      if (const HWND box = OwnedDialog(settings, "TOLVEN")) {
        for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
          // The box's button and icon are children too, so the text is recognised by the name of
          // the field it complains about.
          if (WindowText(child).find("最大誤差") != std::string::npos) {
            script.refusal = WindowText(child);
          }
        }
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        script.step = 2;
      }
      break;
    case 2:  // the field refused has the focus; a usable bound and budget, then OK
      // Waits until the box has closed, as the settings dialog gets the focus back only then.
      if (OwnedDialog(settings, "TOLVEN") != nullptr) break;
      script.focus_on_bound = ::GetFocus() == ::GetDlgItem(settings, TOLVEN_IDC_MAX_ERROR);
      ::SetDlgItemTextA(settings, TOLVEN_IDC_MAX_ERROR, "0.5");
      ::SetDlgItemTextA(settings, TOLVEN_IDC_MAX_TRIANGLES, "2000");
      ::PostMessageA(settings, WM_COMMAND, IDOK, 0);
      script.step = 3;
      break;
    default:
      break;
  }
}

TEST_F(Win32DialogTest, TheSettingsDialogTakesTheBoundAndRefusesAnUnusableOneByName) {
  SettingsScript script;
  script.main = hwnd();
  g_settings_script = &script;
  // Without a window, SetTimer chooses the id itself, and this returned value is what KillTimer
  // needs.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &WorkSettingsDialog);
  // Returns once the settings dialog has closed, so the whole script plays inside this one call.
  Click(ids::kExportSettings);
  ::KillTimer(nullptr, timer);
  g_settings_script = nullptr;
  // Anything below 3 tells at which step the script got stuck.
  EXPECT_EQ(script.step, 3);
  EXPECT_EQ(script.kept_error, "");  // the full grid by default
  EXPECT_NE(script.refusal.find("最大誤差"), std::string::npos) << script.refusal;
  EXPECT_TRUE(script.focus_on_bound);
  // The settings hold the texts as typed. The refused "abc" must have left no trace, and the
  // values from the second OK are the ones kept.
  EXPECT_EQ(dialog_->export_settings().max_error, "0.5");
  EXPECT_EQ(dialog_->export_settings().max_triangles, "2000");
}

}  // namespace
}  // namespace tolven::win32test
