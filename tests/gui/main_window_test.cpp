// The real main dialog under a virtual display: its controls, keys, clicks, and the commands
// wired through to CMainDialog.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <cstdlib>
#include <filesystem>

#include "app/control_ids.h"
#include "app/dialog_template.h"
#include "convert/fgd_input.h"
#include "dialog_harness.h"
#include "gui/about_box.h"
#include "gui/wx_text.h"
#include "support/temp_dir.h"
#include "text/cp932.h"

namespace tolven::gui::testing {
namespace {
namespace ids = control_ids;
using std::chrono::milliseconds;

using MainWindowTest = DialogHarness;

using Kind = TemplateKind;

// What the controls show right after start-up, where that is not their template caption.
std::string StartText(int id) {
  // Identifiers without a case expect an empty field, as the name does before tiles are loaded.
  // The template test asks this just for edit and combo controls, and the ratio's "100" is also
  // the first entry of its list.
  switch (id) {
    case ids::kSeaValue:
      return "-9999";
    case ids::kRatio:
      return "100";
    case ids::kBaseX:
    case ids::kBaseZ:
      return "0";
    default:
      return "";
  }
}

// Searches the direct children and returns the first match, so of two labels with the same caption
// the later one is never reached. The class test keeps a button or radio button with an equal
// caption from being taken for the label.
wxWindow* ChildWithLabel(wxWindow* parent, const wxString& label) {
  for (wxWindow* child : parent->GetChildren()) {
    const bool label_kind = dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxStaticBox*>(child);
    if (label_kind && child->GetLabel() == label) return child;
  }
  return nullptr;
}

// The casts are unchecked, so kind has to describe the control's real class. Edit and combo text
// lives in the value, not the label; a list and a gauge have no single text, so both give an empty
// string.
wxString TextOf(wxWindow* control, Kind kind) {
  switch (kind) {
    case Kind::kEdit:
      return static_cast<wxTextCtrl*>(control)->GetValue();
    case Kind::kCombo:
      return static_cast<wxComboBox*>(control)->GetValue();
    case Kind::kList:
    case Kind::kProgress:
      return "";
    default:
      return control->GetLabel();
  }
}

// Compares by runtime class, so a default button passes as any other button does and the two radio
// kinds are not told apart. Which button is the default needs its own check through
// GetDefaultItem.
bool KindMatches(wxWindow* control, Kind kind) {
  switch (kind) {
    case Kind::kButton:
    case Kind::kDefaultButton:
      return dynamic_cast<wxButton*>(control) != nullptr;
    case Kind::kEdit:
      return dynamic_cast<wxTextCtrl*>(control) != nullptr;
    case Kind::kCombo:
      return dynamic_cast<wxComboBox*>(control) != nullptr;
    case Kind::kFirstRadio:
    case Kind::kRadio:
      return dynamic_cast<wxRadioButton*>(control) != nullptr;
    case Kind::kList:
      return dynamic_cast<wxListCtrl*>(control) != nullptr;
    // A label found through ChildWithLabel has already had its class tested there.
    case Kind::kLabel:
      return true;
    case Kind::kProgress:
      return dynamic_cast<wxGauge*>(control) != nullptr;
  }
  // The switch has no default case, which lets a compiler warn when a new kind is not handled
  // here.
  return false;
}

// Copies the bytes out of the temporary buffer that utf8_str returns, so the result outlives it
// and compares directly with the UTF-8 literals in the tests.
std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

TEST_F(MainWindowTest, StartsWithEveryControlOfTheTemplateInItsPlace) {
  // Expected places are converted with the window's own units, so they follow the metrics of
  // whatever font the display provides instead of being fixed in pixels.
  const DialogUnits& du = window_->units();
  EXPECT_EQ(window_->GetTitle(), "TOLVEN");
  EXPECT_EQ(window_->GetClientSize(), du.Size(315, 228));
  // A caption, but no system menu, close box or minimise box.
  EXPECT_TRUE(window_->HasFlag(wxCAPTION));
  EXPECT_FALSE(window_->HasFlag(wxSYSTEM_MENU));
  EXPECT_FALSE(window_->HasFlag(wxCLOSE_BOX));
  EXPECT_FALSE(window_->HasFlag(wxMINIMIZE_BOX));
  EXPECT_EQ(window_->GetFont().GetPointSize(), 9);

  // Every command and exchange control is in the template, and the window has each control of
  // the template in its place.
  for (const int id : {ids::kOpenMapData, ids::kSeaValue, ids::kRatio, ids::kBaseX, ids::kBaseZ,
                       ids::kDensity1, ids::kDensity2, ids::kDensity4, ids::kSurfaceFaces,
                       ids::kSurfaceBezier, ids::kCreateShade, ids::kCreateDxf, ids::kAbort,
                       ids::kAppAbout, ids::kOk, ids::kTileList, ids::kName, ids::kProgress}) {
    // A count of exactly one catches an identifier used twice as well as a missing one;
    // Control(id) could not tell two controls with the same id apart.
    EXPECT_EQ(std::count_if(std::begin(kMainDialogControls), std::end(kMainDialogControls),
                            [id](const TemplateControl& c) { return c.id == id; }),
              1)
        << id;
  }
  for (const TemplateControl& expected : kMainDialogControls) {
    SCOPED_TRACE(expected.caption);
    // Labels share kLabelId, so an id lookup cannot single one out and the caption has to serve as
    // the key.
    wxWindow* control = expected.id == kLabelId
                            ? ChildWithLabel(window_.get(), U8(expected.caption))
                            : window_->Control(expected.id);
    // Must be fatal: the lines below dereference control, and a null pointer would crash the run
    // instead of reporting the id.
    ASSERT_NE(control, nullptr) << expected.id;
    EXPECT_TRUE(KindMatches(control, expected.kind));
    // Edits and combos are compared with StartText, because their contents are not captions. The
    // list and the gauge have neither, so they are left out of both branches.
    const bool shows_value = expected.kind == Kind::kEdit || expected.kind == Kind::kCombo;
    if (shows_value) {
      EXPECT_EQ(Utf8(TextOf(control, expected.kind)), StartText(expected.id));
    } else if (expected.kind != Kind::kList && expected.kind != Kind::kProgress) {
      EXPECT_EQ(Utf8(TextOf(control, expected.kind)), expected.caption);
    }
    EXPECT_EQ(control->GetPosition(), du.Point(expected.x, expected.y));
    EXPECT_EQ(control->GetSize().y, du.Y(expected.h));
    // Radio buttons may be wider than the template when GTK's indicator needs the room.
    if (expected.kind == Kind::kRadio || expected.kind == Kind::kFirstRadio) {
      EXPECT_GE(control->GetSize().x, du.X(expected.w));
    } else {
      EXPECT_EQ(control->GetSize().x, du.X(expected.w));
    }
    // Until tiles are loaded, only the output commands are disabled.
    const bool output_command = expected.id == ids::kCreateShade ||
                                expected.id == ids::kCreateDxf || expected.id == ids::kAbort;
    // One equality covers both directions: the three output commands must be disabled and every
    // other control of the template enabled.
    EXPECT_EQ(control->IsEnabled(), !output_command);
  }
  for (const TemplateGroup& group : kMainDialogGroups) {
    wxWindow* box = ChildWithLabel(window_.get(), U8(group.caption));
    ASSERT_NE(box, nullptr) << group.caption;
    EXPECT_EQ(box->GetPosition(), du.Point(group.x, group.y)) << group.caption;
    EXPECT_EQ(box->GetSize(), du.Size(group.w, group.h)) << group.caption;
  }

  EXPECT_TRUE(Get<wxRadioButton>(ids::kDensity1)->GetValue());
  EXPECT_TRUE(Get<wxRadioButton>(ids::kSurfaceFaces)->GetValue());
  EXPECT_EQ(window_->GetDefaultItem(), window_->Control(ids::kOk));

  auto* ratio = Get<wxComboBox>(ids::kRatio);
  // Twenty-one entries in steps of 5 run from 100 (i = 0) to 200 (i = 20). The count is fatal so
  // that the loop does not ask for strings past the end.
  ASSERT_EQ(ratio->GetCount(), 21u);
  for (unsigned i = 0; i < 21; ++i)
    EXPECT_EQ(ratio->GetString(i), wxString::Format("%u", 100 + 5 * i));
  EXPECT_EQ(ratio->GetSelection(), 0);

  auto* list = Get<wxListCtrl>(ids::kTileList);
  EXPECT_TRUE(list->HasFlag(wxLC_REPORT));
  EXPECT_TRUE(list->HasFlag(wxLC_SINGLE_SEL));
  EXPECT_TRUE(list->HasFlag(wxLC_NO_SORT_HEADER));
  ASSERT_EQ(list->GetColumnCount(), 2);
  wxListItem column;
  // The mask names the fields that GetColumn is asked to fill; the text and width checks below
  // depend on it.
  column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH | wxLIST_MASK_FORMAT);
  ASSERT_TRUE(list->GetColumn(0, column));
  EXPECT_EQ(Utf8(column.GetText()), "ファイル");
  EXPECT_EQ(column.GetWidth(), 150);
  ASSERT_TRUE(list->GetColumn(1, column));
  EXPECT_EQ(Utf8(column.GetText()), "図名");
  EXPECT_EQ(column.GetWidth(), 400);
  EXPECT_EQ(list->GetItemCount(), 0);

  auto* progress = Get<wxGauge>(ids::kProgress);
  EXPECT_EQ(progress->GetValue(), 0);

  // The big and the small icon.
  const wxIconBundle& icons = window_->GetIcons();
  // FALLBACK_NONE accepts an exact size alone. With a fallback, the 32-pixel icon could stand in
  // for a missing 16-pixel one and the check would pass.
  ASSERT_EQ(icons.GetIconCount(), 2u);
  EXPECT_TRUE(icons.GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NONE).IsOk());
  EXPECT_TRUE(icons.GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NONE).IsOk());

  // The first focus is read from inside the modal run, since it is settled when the dialog is
  // shown.
  RunModal([this] { EXPECT_EQ(wxWindow::FindFocus(), window_->Control(ids::kOpenMapData)); });
}

TEST_F(MainWindowTest, TabFollowsTheTemplateOrderPastDisabledButtons) {
  // The tab stops in template order: the list takes none, a radio group is one stop (its first
  // button while it is checked), and Shade, DXF and Abort are disabled. The focus starts on the
  // open button, so Tab goes round from the stop after it.
  std::vector<int> stops;
  // The expected stops are derived from the template itself, so reordering its controls changes
  // the expectation too. Only kFirstRadio counts, which gives each radio group a single entry.
  for (const TemplateControl& c : kMainDialogControls) {
    const bool focusable = c.kind == Kind::kButton || c.kind == Kind::kDefaultButton ||
                           c.kind == Kind::kEdit || c.kind == Kind::kCombo ||
                           c.kind == Kind::kFirstRadio;
    const bool disabled =
        c.id == ids::kCreateShade || c.id == ids::kCreateDxf || c.id == ids::kAbort;
    if (focusable && !disabled) stops.push_back(c.id);
  }
  ASSERT_EQ(stops.front(), ids::kOpenMapData);
  // Rotates the list by one: stops A, B, C become B, C, A. The focus already sits on the first
  // stop, so the first Tab must reach the second, and the last Tab must wrap round to the start.
  std::vector<int> expected(stops.begin() + 1, stops.end());
  expected.push_back(ids::kOpenMapData);
  // Pins the length, so that a template change that drops or adds a tab stop is noticed even
  // though the list is computed.
  ASSERT_EQ(expected.size(), 10u);
  RunModal([&] {
    for (const int id : expected) {
      // Each key waits for its effect before the next is sent, so a failure names the stop at
      // which the order broke. An ASSERT in this lambda leaves the lambda, not the test; RunModal
      // still returns normally.
      ASSERT_TRUE(PressKeys(window_.get(), "Tab"));
      ASSERT_TRUE(ProcessEventsUntil(
          [&] {
            // The focus may be on an inner window of a composite control, such as the text part of
            // a combo box. Climbing to the dialog's direct child makes it comparable with
            // Control(id); with no focus the loop ends at null and the wait goes on.
            wxWindow* focus = wxWindow::FindFocus();
            while (focus != nullptr && focus->GetParent() != window_.get())
              focus = focus->GetParent();
            return focus == window_->Control(id);
          },
          milliseconds(2000)))
          << "expected the focus on " << id;
    }
    // Backwards from the open button to the name, and a checked radio button is its group's stop.
    Get<wxRadioButton>(ids::kDensity2)->SetValue(true);
    // The loop left the focus on the open button, the first stop, so going backwards has to wrap
    // to the last one. The density button was set by code, which does not move the focus.
    ASSERT_TRUE(PressKeys(window_.get(), "shift+Tab"));
    EXPECT_TRUE(
        ProcessEventsUntil([&] { return wxWindow::FindFocus() == window_->Control(ids::kName); }));
    // Base Z is the stop just before the density group. With the second button checked, Tab has to
    // enter the group there and not at its first button.
    window_->Control(ids::kBaseZ)->SetFocus();
    ASSERT_TRUE(PressKeys(window_.get(), "Tab"));
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return wxWindow::FindFocus() == window_->Control(ids::kDensity2); }));
  });
}

// The window is reached only every stride of its pump, unless a test hook watches every call.
TEST_F(MainWindowTest, AsksForEveryPumpCallOnlyWhileAnObserverIsSet) {
  EXPECT_EQ(window_->PumpInterval(), window_->pump().stride());
  // An empty observer is enough: what changes the interval is that one is set, not what it does.
  // The last two lines check that removing it restores the stride.
  window_->SetPumpObserver([] {});
  EXPECT_EQ(window_->PumpInterval(), 1u);
  window_->SetPumpObserver(nullptr);
  EXPECT_EQ(window_->PumpInterval(), window_->pump().stride());
}

TEST_F(MainWindowTest, EscAndCloseRequestsAreDropped) {
  const int result = RunModal([this] {
    ASSERT_TRUE(PressKeys(window_.get(), "Escape"));
    // A dropped key leaves no event to wait for, so the test lets a fixed time pass and then
    // checks that the dialog is still modal.
    ProcessEventsFor(milliseconds(300));
    EXPECT_TRUE(window_->IsModal());
    window_->Close();  // what the window manager's close request does
    ProcessEventsFor(milliseconds(100));
    EXPECT_TRUE(window_->IsModal());
  });
  // kScriptEnded means that the script ran out while the dialog was still open. Had Esc or Close
  // ended it, another result would come back.
  EXPECT_EQ(result, kScriptEnded);
}

TEST_F(MainWindowTest, EnterInAnEditFieldEndsTheDialogAsTheExitButtonDoes) {
  const int result = RunModal([this] {
    // The focus has to be in an edit field, because Return on a focused button would press that
    // button and say nothing about the default one.
    window_->Control(ids::kBaseX)->SetFocus();
    // ChangeValue sets the text without sending a text event, so the new name can reach the
    // options only when the controls are read back.
    Get<wxTextCtrl>(ids::kName)->ChangeValue("kept");
    ASSERT_TRUE(PressKeys(window_.get(), "Return"));
    ProcessEventsUntil([this] { return !window_->IsModal(); }, milliseconds(3000));
  });
  EXPECT_EQ(result, ids::kOk);
  EXPECT_EQ(dialog_->options().name, "kept");  // the saving direction ran
}

TEST_F(MainWindowTest, OpeningTheSamplesFillsTheListTheNameAndTheProgressRange) {
  // The answer to the file dialog is set up before the click that asks for it. The count of one
  // below shows that the click asked exactly once.
  ChooseTiles(RidgeTiles());
  RunModal([this] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    // Four rows, one for each tile, are the sign that loading is far enough along for the script
    // to end.
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 4; }));
  });
  EXPECT_EQ(tile_choices_asked(), 1);
  auto* list = Get<wxListCtrl>(ids::kTileList);
  // The rows must come in this order as well as with these names; the files and map names are
  // matched by index.
  const char* const files[] = {"533945.mem", "533946.mem", "533935.mem", "533936.mem"};
  const char* const names[] = {"北尾根", "西谷", "東沢", "南平"};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(Utf8(list->GetItemText(row, 0)), files[row]);
    // The whole 20 bytes: the name and its full-width spaces.
    EXPECT_EQ(Utf8(list->GetItemText(row, 1)).rfind(names[row], 0), 0u) << row;
    // Measured in CP932, where each kanji and full-width space takes two bytes: three kanji make 6
    // bytes and seven spaces make 14, together 20. The same text has a different length in UTF-8.
    EXPECT_EQ(ToCp932(list->GetItemText(row, 1)).size(), 20u);
  }
  // The name comes from the first row but without its padding, so the whole value is compared and
  // not just the start.
  EXPECT_EQ(Utf8(Get<wxTextCtrl>(ids::kName)->GetValue()), "北尾根");
  // Four tiles at 200 steps each give 800. The position stays at 0, as loading only sets the
  // range.
  EXPECT_EQ(window_->progress_maximum(), 800);
  EXPECT_EQ(window_->progress_position(), 0);
  EXPECT_TRUE(window_->Control(ids::kCreateDxf)->IsEnabled());
  EXPECT_TRUE(window_->Control(ids::kCreateShade)->IsEnabled());
  EXPECT_FALSE(window_->Control(ids::kAbort)->IsEnabled());
}

// Pairs each radio button with the command-line spelling of the same choice. If the two disagree,
// the test compares exports made with different settings and fails for that reason alone.
struct ExportCase {
  const char* label;
  int surface_radio;
  int density_radio;
  const char* surface_option;
  const char* density_option;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the struct's
// raw bytes.
void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.label; }

// DialogHarness supplies the fixture and WithParamInterface adds GetParam, which lets a fixture
// that already derives from Test take parameters.
class ExportTest : public DialogHarness, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportTest, WritesTheFileTheCommandLineWrites) {
#ifndef TOLVEN_CONVERT
  // The command-line program's path is a compile-time string. Without it there is nothing to
  // compare with, so the test is reported as skipped and not as passed.
  GTEST_SKIP() << "tolven-convert is not built";
#else
  const ExportCase& c = GetParam();
  tolven::testing::TempDir temp;
  const std::string dialog_file = (temp.path() / "dialog.dxf").string();
  const std::string cli_file = (temp.path() / "cli.dxf").string();
  ChooseTiles(RidgeTiles());
  ChooseDxf(dialog_file);
  RunModal([&] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 4; }));
    Get<wxRadioButton>(c.surface_radio)->SetValue(true);
    Get<wxRadioButton>(c.density_radio)->SetValue(true);
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
    // Both halves are needed. Before the click is handled the dialog is not busy either, so that
    // half alone could hold at once; the count alone could hold while the file is still being
    // written.
    ASSERT_TRUE(
        ProcessEventsUntil([this] { return dxf_choices_asked() == 1 && !dialog_->busy(); }));
  });
  EXPECT_TRUE(Dialogs().shown.empty());
  // The flag is still 1 after a run that reached its end; the abort test below expects 0.
  EXPECT_EQ(dialog_->ProcessingFlag(), 1);

  // Single quotes keep the shell from splitting paths at spaces. The name is passed explicitly
  // because the dialog took it from the first tile, and both files have to carry the same one.
  std::string command = std::string(TOLVEN_CONVERT) + " -q --surface " + c.surface_option +
                        " --density " + c.density_option + " --name '北尾根' -o '" + cli_file + "'";
  for (const std::string& tile : RidgeTiles()) command += " '" + tile + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string written = tolven::testing::ReadFileBytes(dialog_file);
  // Two empty files would also compare equal, so a minimum size is required first.
  EXPECT_GT(written.size(), 1000u);
  // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print the contents of both
  // files.
  EXPECT_TRUE(written == tolven::testing::ReadFileBytes(cli_file)) << "the files differ";
#endif
}

// The label becomes part of the test's name, so each must be unique and made of letters, digits or
// underscores. The two cases vary surface and density together, not in every combination.
INSTANTIATE_TEST_SUITE_P(BothSurfaces, ExportTest,
                         ::testing::Values(ExportCase{"FacesEveryPoint", ids::kSurfaceFaces,
                                                      ids::kDensity1, "faces", "1/1"},
                                           ExportCase{"BezierEverySecondPoint", ids::kSurfaceBezier,
                                                      ids::kDensity2, "bezier", "1/2"}),
                         [](const auto& info) { return std::string(info.param.label); });

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test has to come first: with a text of 3 bytes and an end of 5, the unsigned
  // subtraction would wrap to a huge offset.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  // The search resumes one byte after each match, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

TEST_F(MainWindowTest, AClickOnAbortEndsTheExportWithAWellFormedFile) {
  tolven::testing::TempDir temp;
  const std::string file = (temp.path() / "aborted.dxf").string();
  ChooseTiles(RidgeTiles());
  ChooseDxf(file);
  int pumps = 0;
  bool clicked = false;
  bool abort_enabled_during_run = false;
  // With an observer set the window is reached on every pump call, so pumps counts calls and not
  // strides. The observer captures locals by reference, which stay alive because RunModal returns
  // before they go out of scope.
  window_->SetPumpObserver([&] {
    if (++pumps != 2000) {
      // Once the click is on its way, look at the toolkit on every call so it arrives soon.
      if (clicked && dialog_->ProcessingFlag() == 1) window_->pump().LookNow();
      return;
    }
    // Read before the click, since handling the click may change the button's state.
    abort_enabled_during_run = window_->Control(ids::kAbort)->IsEnabled();
    clicked = ClickOn(window_->Control(ids::kAbort));
  });
  RunModal([&] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 4; }));
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
    ASSERT_TRUE(
        ProcessEventsUntil([this] { return dxf_choices_asked() == 1 && !dialog_->busy(); }));
  });
  // Fails here if the 2000th call never came or the click could not be sent; the checks below
  // would then describe an ordinary complete export.
  ASSERT_TRUE(clicked);
  EXPECT_TRUE(abort_enabled_during_run);
  EXPECT_EQ(dialog_->ProcessingFlag(), 0);
  const std::string written = tolven::testing::ReadFileBytes(file);
  EXPECT_EQ(written.rfind("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n", 0), 0u);
  EXPECT_TRUE(EndsWith(written, "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"));
  // The line breaks on both sides make this match a whole line that reads 3DFACE, not the word
  // inside other text.
  const std::size_t faces = Count(written, "\r\n3DFACE\r\n");
  // The click is sent on call 2000, so one face is expected for each of the 1999 calls before it.
  // The upper bound, 399 × 399 = 159201, shows that the run did stop early.
  EXPECT_GE(faces, 1999u);
  EXPECT_LT(faces, 399u * 399u);  // less than the whole surface
  // Idle again: the buttons as after a load, the progress where the export left it.
  EXPECT_TRUE(window_->Control(ids::kCreateDxf)->IsEnabled());
  EXPECT_TRUE(window_->Control(ids::kOpenMapData)->IsEnabled());
  EXPECT_TRUE(window_->Control(ids::kOk)->IsEnabled());
  EXPECT_FALSE(window_->Control(ids::kAbort)->IsEnabled());
  EXPECT_LT(window_->progress_position(), window_->progress_maximum());
}

TEST_F(MainWindowTest, TheAboutBoxOpensDuringAnExportWhichThenGoesOnToTheEnd) {
  tolven::testing::TempDir temp;
  const std::string file = (temp.path() / "about.dxf").string();
  ChooseTiles(RidgeTiles());
  ChooseDxf(file);
  int pumps = 0;
  bool clicked = false;
  bool shown_during_run = false;
  window_->SetPumpObserver([&] {
    ++pumps;
    if (pumps == 2000) clicked = ClickOn(window_->Control(ids::kAppAbout));
    // The flag is set only from within a pump call, so true means that pumping went on after the
    // box had been recorded. Until then each call asks for an immediate look, which brings the
    // click in sooner.
    if (clicked && !shown_during_run) {
      shown_during_run = !Dialogs().shown.empty();
      window_->pump().LookNow();
    }
  });
  RunModal([&] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 4; }));
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
    ASSERT_TRUE(
        ProcessEventsUntil([this] { return dxf_choices_asked() == 1 && !dialog_->busy(); }));
  });
  ASSERT_TRUE(clicked);
  EXPECT_TRUE(shown_during_run);
  ASSERT_EQ(Dialogs().shown.size(), 1u);
  EXPECT_EQ(Utf8(Dialogs().shown[0].caption), "バージョン情報");
  EXPECT_EQ(dialog_->ProcessingFlag(), 1);
  // All 159201 faces have to be there: opening the box in the middle of the run must not cost a
  // single one.
  EXPECT_EQ(Count(tolven::testing::ReadFileBytes(file), "\r\n3DFACE\r\n"), 399u * 399u);
}

TEST_F(MainWindowTest, TabEnterAndEscDoNotActAsDialogKeysDuringAnExport) {
  tolven::testing::TempDir temp;
  ChooseTiles(RidgeTiles());
  ChooseDxf((temp.path() / "keys.dxf").string());
  std::vector<int> keys_seen;
  // The hook only records. Without Skip the event would stop here, and the test itself would be
  // what keeps the keys from acting.
  window_->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
    keys_seen.push_back(event.GetKeyCode());
    event.Skip();
  });
  int pumps = 0;
  bool sent = false;
  wxWindow* focus_after_keys = nullptr;
  window_->SetPumpObserver([&] {
    ++pumps;
    if (pumps == 1000) {
      // Starting from an edit field gives each key something to do if it were handled as usual:
      // Tab would move on, and Return would end the dialog, as an earlier test shows.
      window_->Control(ids::kName)->SetFocus();
      sent = PressKeys(window_.get(), "Tab Tab Return Escape");
    }
    // The focus is sampled once, on the first pump call after all four keys have been seen.
    // Sampling earlier could miss the effect of a key still on its way.
    if (sent && focus_after_keys == nullptr) {
      if (keys_seen.size() >= 4) {
        focus_after_keys = wxWindow::FindFocus();
      } else {
        window_->pump().LookNow();
      }
    }
  });
  const int result = RunModal([&] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 4; }));
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
    ASSERT_TRUE(
        ProcessEventsUntil([this] { return dxf_choices_asked() == 1 && !dialog_->busy(); }));
    // Leaves time after the export for a delayed reaction to Return or Escape, which would end the
    // dialog and change the result.
    ProcessEventsFor(milliseconds(200));
  });
  EXPECT_EQ(result, kScriptEnded);  // nothing ended the dialog
  ASSERT_TRUE(sent);
  // Keys that arrived in smaller number would prove nothing about the export, so this is fatal and
  // comes before the focus check.
  ASSERT_GE(keys_seen.size(), 4u) << "the keys did not arrive during the export";
  EXPECT_EQ(focus_after_keys, window_->Control(ids::kName));  // Tab moved nothing
  EXPECT_EQ(dialog_->ProcessingFlag(), 1);                    // Esc did not abort either
}

TEST_F(MainWindowTest, AnInvalidOptionIsReportedInAMessageBoxBeforeAnySaveDialog) {
  ChooseTiles(RidgeTiles());
  ChooseDxf("/nonexistent/never.dxf");
  RunModal([this] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 4; }));
    // A base height with a fraction is the invalid value here. It is set after loading, so that
    // the tiles themselves are accepted and the option is the one thing wrong.
    Get<wxTextCtrl>(ids::kBaseZ)->ChangeValue("1.5");
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
    ASSERT_TRUE(ProcessEventsUntil([] { return !Dialogs().shown.empty(); }));
  });
  ASSERT_EQ(Dialogs().shown.size(), 1u);
  const ShownDialog& box = Dialogs().shown[0];
  EXPECT_EQ(box.kind, "message");
  EXPECT_EQ(Utf8(box.message), "オプションの指定が不正です");
  EXPECT_EQ(box.caption, "TOLVEN");
  EXPECT_TRUE(box.style & wxOK);
  EXPECT_TRUE(box.style & wxICON_EXCLAMATION);
  EXPECT_FALSE(box.style & wxCANCEL);
  // The path prepared above is never asked for, which shows that the options are checked before
  // the save dialog opens.
  EXPECT_EQ(dxf_choices_asked(), 0);
}

TEST_F(MainWindowTest, AFileThatCannotBeCreatedIsNamedWithTheReason) {
  ChooseTiles(RidgeTiles());
  ChooseDxf("/nonexistent-folder/out.dxf");
  RunModal([this] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 4; }));
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
    ASSERT_TRUE(ProcessEventsUntil([] { return !Dialogs().shown.empty(); }));
  });
  ASSERT_EQ(Dialogs().shown.size(), 1u);
  const std::string message = Utf8(Dialogs().shown[0].message);
  // Both parts are searched for separately, so the wording around the path and the system's reason
  // may change without breaking the test.
  EXPECT_NE(message.find("/nonexistent-folder/out.dxf"), std::string::npos) << message;
  EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  EXPECT_EQ(Dialogs().shown[0].caption, "TOLVEN");
  // The failed attempt leaves the loaded tiles usable: the button is enabled again, so another
  // path can be tried.
  EXPECT_TRUE(window_->Control(ids::kCreateDxf)->IsEnabled());
}

TEST_F(MainWindowTest, ANameOutsideCp932IsReportedAndWrittenWithQuestionMarks) {
  tolven::testing::TempDir temp;
  const std::string file = (temp.path() / "name.dxf").string();
  ChooseTiles({SamplePath("coast-1x1/503366.mem")});
  ChooseDxf(file);
  RunModal([&] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 1; }));
    // The middle character has no CP932 form while its neighbours do, so exactly one question mark
    // is expected, with the kanji on both sides intact.
    Get<wxTextCtrl>(ids::kName)->ChangeValue(U8("山😀谷"));
    Get<wxRadioButton>(ids::kDensity4)->SetValue(true);
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
    ASSERT_TRUE(
        ProcessEventsUntil([this] { return dxf_choices_asked() == 1 && !dialog_->busy(); }));
  });
  ASSERT_EQ(Dialogs().shown.size(), 1u);
  const std::string message = Utf8(Dialogs().shown[0].message);
  EXPECT_NE(message.find("名前: 山?谷"), std::string::npos) << message;
  // Group code 8 carries the layer name in a DXF file. The expected text is converted from the
  // source's UTF-8, because the name is written as CP932 bytes.
  const std::string layer = "  8\r\n" + Utf8ToCp932("山?谷") + "\r\n";
  EXPECT_NE(tolven::testing::ReadFileBytes(file).find(layer), std::string::npos);
}

TEST_F(MainWindowTest, TheShadeCommandFindsNoShadeAmongTheDesktopsWindowsAndSaysSo) {
  ChooseTiles(RidgeTiles());
  RunModal([this] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 4; }));
    // A position other than 0, inside the loaded range of 800, is needed to see the reset; after
    // loading it would be 0 anyway.
    window_->SetProgressPos(300);
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateShade)));
    ASSERT_TRUE(ProcessEventsUntil([] { return !Dialogs().shown.empty(); }));
  });
  ASSERT_EQ(Dialogs().shown.size(), 1u);
  EXPECT_EQ(Utf8(Dialogs().shown[0].message), "Shadeが起動していない");
  EXPECT_EQ(Dialogs().shown[0].caption, "TOLVEN");
  EXPECT_EQ(window_->progress_position(), 0);  // set before anything is checked
  EXPECT_TRUE(window_->Control(ids::kCreateShade)->IsEnabled());
  EXPECT_FALSE(window_->Control(ids::kAbort)->IsEnabled());
}

TEST_F(MainWindowTest, TheAboutBoxShowsTheVersionTheIconAndOk) {
  bool inspected = false;
  // The checks run in this callback because the box has to exist while its controls are examined.
  // The inspected flag, tested at the end, keeps a callback that never ran from passing unnoticed.
  Dialogs().inspect = [&](wxDialog* about) {
    inspected = true;
    EXPECT_NE(dynamic_cast<CAboutDialog*>(about), nullptr);
    EXPECT_EQ(Utf8(about->GetTitle()), "バージョン情報");
    // The box gets units from its own font, not those of the main window, so its layout is checked
    // independently.
    const DialogUnits du = DialogUnits::ForFont(*about, about->GetFont());
    EXPECT_EQ(about->GetClientSize(), du.Size(151, 110));
    auto* text = dynamic_cast<wxStaticText*>(about->FindWindow(kAboutTextId));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLabel(), "TOLVEN  Version 3.0");
    EXPECT_TRUE(text->HasFlag(wxALIGN_CENTRE_HORIZONTAL));
    EXPECT_EQ(text->GetRect(), du.Rect(45, 7, 99, 10));
    auto* icon = dynamic_cast<wxStaticBitmap*>(about->FindWindow(kAboutIconId));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetBitmap().GetSize(), wxSize(32, 32));
    EXPECT_EQ(icon->GetPosition(), du.Point(7, 7));
    auto* ok = dynamic_cast<wxButton*>(about->FindWindow(wxID_OK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetLabel(), "OK");
    EXPECT_EQ(ok->GetRect(), du.Rect(19, 89, 50, 14));
    EXPECT_EQ(about->GetDefaultItem(), ok);
    EXPECT_TRUE(about->HasFlag(wxSYSTEM_MENU));
    EXPECT_TRUE(about->HasFlag(wxCLOSE_BOX));
  };
  RunModal([this] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kAppAbout)));
    ASSERT_TRUE(ProcessEventsUntil([] { return !Dialogs().shown.empty(); }));
  });
  EXPECT_TRUE(inspected);
}

// One round trip: loaded goes into the controls, combo_shows is what the ratio box then displays,
// and saved is what comes back out. Loaded and saved differ where the combo box replaces the text
// by an entry.
struct ExchangeCase {
  const char* label;
  ConversionOptions loaded;
  const char* combo_shows;  // UTF-8
  ConversionOptions saved;  // what the saving direction reads back
};

// Takes the enumerations as plain numbers to keep the table of cases short. The name is expected
// in CP932 bytes, and fields not set here keep their defaults on both sides of the comparison.
ConversionOptions Options(std::string ratio, int surface, int density, std::string name = "") {
  ConversionOptions options;
  options.ratio = std::move(ratio);
  options.surface_type = static_cast<SurfaceType>(surface);
  options.density = static_cast<Density>(density);
  options.name = std::move(name);
  return options;
}

void PrintTo(const ExchangeCase& c, std::ostream* out) { *out << c.label; }

class ExchangeTest : public DialogHarness, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeTest, LoadingThenSavingGivesTheControlsValues) {
  const ExchangeCase& c = GetParam();
  window_->LoadOptionControls(c.loaded);
  EXPECT_EQ(Utf8(Get<wxComboBox>(ids::kRatio)->GetValue()), c.combo_shows);
  // Saving goes into a fresh object, so a value that the controls failed to give back cannot be
  // hidden by what was loaded.
  ConversionOptions saved;
  window_->SaveOptionControls(saved);
  EXPECT_EQ(saved, c.saved);
  EXPECT_TRUE(Dialogs().shown.empty());
}

// For "12" the entries 100, 105, 110 and 115 do not match, so 120 is selected before 125. Empty
// text is a prefix of every entry and so selects the first, 100, while "abc" matches none and
// stays as typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeTest,
    ::testing::Values(
        ExchangeCase{"Defaults", ConversionOptions{}, "100", ConversionOptions{}},
        // A typed "12" comes back as the first entry that begins with it.
        ExchangeCase{"PrefixSelectsEntry", Options("12", 1, 2), "120", Options("120", 1, 2)},
        ExchangeCase{"NoEntryShowsText", Options("abc", 0, 1), "abc", Options("abc", 0, 1)},
        ExchangeCase{"EmptyTextSelectsFirst", Options("", 0, 0), "100", Options("100", 0, 0)},
        ExchangeCase{"JapaneseName", Options("150", 0, 0, Utf8ToCp932("北尾根")), "150",
                     Options("150", 0, 0, Utf8ToCp932("北尾根"))}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MainWindowTest, TheProgressBarKeepsItsPositionWithinItsRange) {
  // Two values are followed here: the position the window keeps, which changes at once, and the
  // one the gauge shows, which may lag until it is flushed.
  auto* gauge = Get<wxGauge>(ids::kProgress);
  window_->SetProgressRange(0, 12800);  // 64 tiles
  EXPECT_EQ(gauge->GetRange(), 12800);
  window_->SetProgressPos(0);
  window_->DeltaProgressPos(200);
  window_->DeltaProgressPos(200);
  EXPECT_EQ(window_->progress_position(), 400);
  // The bar itself may be redrawn a little later; it never stays behind once flushed, and the
  // end of an output (the buttons changing) flushes it.
  window_->FlushProgress(true);
  EXPECT_EQ(gauge->GetValue(), 400);
  // 400 + 20000 would be 20400, beyond the end, so the position stops at 12800. Changing the Abort
  // button then brings the gauge up to date without an explicit flush.
  window_->DeltaProgressPos(20000);
  window_->EnableControl(ids::kAbort, false);
  EXPECT_EQ(gauge->GetValue(), 12800);
  // Clamped at the lower end too: -5 becomes 0.
  window_->SetProgressPos(-5);
  EXPECT_EQ(gauge->GetValue(), 0);
  window_->SetProgressPos(600);
  window_->SetProgressRange(0, 400);  // a smaller set loaded: the position stays inside
  EXPECT_EQ(window_->progress_position(), 400);
}

TEST_F(MainWindowTest, AMapNameWithABrokenDoubleByteCharacterStillShows) {
  // The row has to exist before text can be put in its second column.
  window_->InsertListRow(0, "533945.mem");
  // 19 bytes of text, then a lone lead byte at byte 77 of the header.
  std::string map_name = Utf8ToCp932("北尾根") + std::string(13, ' ') + "\x96";
  // The text is handed over as CP932 bytes: 6 for the three kanji, 13 spaces and the lone lead
  // byte make 20, the full width of the field.
  window_->SetListText(0, 1, map_name);
  const wxString shown = Get<wxListCtrl>(ids::kTileList)->GetItemText(0, 1);
  EXPECT_EQ(Utf8(shown).rfind("北尾根", 0), 0u);
  // The broken byte has to turn into U+FFFD. A conversion that gave up on the whole text would
  // lose the readable part before it as well.
  EXPECT_TRUE(shown.EndsWith(wxString(wxUniChar(0xFFFD))));
}

}  // namespace
}  // namespace tolven::gui::testing

namespace tolven::gui::testing {
namespace {
namespace ids = control_ids;

// GSI's download through the real window: its row, the settings button, STL and glTF through the
// save dialog's file types, the same bytes as tolven-convert's, and the line that says so.
TEST_F(MainWindowTest, AnFgdZipWritesTheCommandLinesStlAndGltf) {
#ifndef TOLVEN_CONVERT
  GTEST_SKIP() << "tolven-convert is not built";
#else
  // A second condition for skipping, tested at run time: the program may be built while this input
  // is not available.
  if (!convert::FgdInputAvailable()) GTEST_SKIP() << "no FGD DEM input in this build";
  tolven::testing::TempDir temp;
  const std::string zip = SamplePath("fgd/FG-GML-533945-DEM10B-20161001.zip");
  // type selects the entry in the save dialog, format is the word given to the command line, and
  // extension names the two output files.
  struct Case {
    const char* type;  // the start of the file type's caption (UTF-8)
    const char* format;
    const char* extension;
  };
  const Case cases[] = {{"STL", "stl", "stl"}, {"glTF", "glb", "glb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string dialog_file = (temp.path() / (std::string("dialog.") + c.extension)).string();
    const std::string cli_file = (temp.path() / (std::string("cli.") + c.extension)).string();
    ChooseTiles({zip});
    int asked = 0;
    // Stands in for the save dialog: it looks for the offered type whose caption starts with the
    // case's word and returns the path with that type's index. If no caption fits, it returns no
    // path. Captions arrive in CP932, hence the conversion before comparing.
    window_->SetOutputChooser([&](const std::vector<WindowLayer::SaveType>& types, int) {
      ++asked;
      for (std::size_t i = 0; i < types.size(); ++i) {
        if (FromCp932(types[i].caption).StartsWith(wxString::FromUTF8(c.type))) {
          return std::optional<WindowLayer::SavedPath>({dialog_file, static_cast<int>(i)});
        }
      }
      return std::optional<WindowLayer::SavedPath>();
    });
    RunModal([&] {
      ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
      ASSERT_TRUE(ProcessEventsUntil(
          [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 1; }));
      EXPECT_EQ(Get<wxListCtrl>(ids::kTileList)->GetItemText(0), "533945");
      EXPECT_EQ(Get<wxTextCtrl>(ids::kName)->GetValue(), "DEM10B_533945");
      ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
      // This test sets its own chooser, so it waits on its own counter, which starts at 0 again
      // for each format.
      ASSERT_TRUE(ProcessEventsUntil([&] { return asked == 1 && !dialog_->busy(); }));
    });
    EXPECT_TRUE(Dialogs().shown.empty());
    // No name, surface or density is passed, so the command line's defaults have to agree with
    // what the dialog holds after loading this file.
    const std::string command = std::string(TOLVEN_CONVERT) + " -q --format " + c.format + " -o '" +
                                cli_file + "' '" + zip + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string written = tolven::testing::ReadFileBytes(dialog_file);
    EXPECT_GT(written.size(), 1000u);
    EXPECT_TRUE(written == tolven::testing::ReadFileBytes(cli_file)) << "the files differ";
    const wxString line = window_->outcome_line();
    // The outcome line is checked in parts: the words for having written, a coordinate system code
    // and the full path of the file.
    EXPECT_TRUE(line.Contains(wxString::FromUTF8("書き出しました"))) << line;
    EXPECT_TRUE(line.Contains("EPSG:")) << line;
    EXPECT_TRUE(line.Contains(wxString::FromUTF8(dialog_file))) << line;
    EXPECT_EQ(window_->progress_position(), window_->progress_maximum());
  }
#endif
}

class LinuxWindowTest : public DialogHarness {
 protected:
  // Set in the constructor, which GoogleTest runs before SetUp. It is assigned in the body because
  // a derived class cannot initialise a base class's member in its initialiser list.
  LinuxWindowTest() { shade_available_ = false; }
};

TEST_F(LinuxWindowTest, ShadeStaysDisabledWithATipAndTheSettingsButtonSitsBesideTheOutputs) {
  ChooseTiles(RidgeTiles());
  RunModal([this] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 4; }));
  });
  // The same load enables this button in the other tests, so here its disabled state comes from
  // the flag and not from a lack of tiles.
  wxWindow* shade = window_->Control(ids::kCreateShade);
  EXPECT_FALSE(shade->IsEnabled());
  ASSERT_NE(shade->GetToolTip(), nullptr);
  EXPECT_TRUE(shade->GetToolTip()->GetTip().Contains("Windows"));
  EXPECT_TRUE(window_->Control(ids::kCreateDxf)->IsEnabled());
  wxWindow* settings = window_->Control(ids::kExportSettings);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->GetLabel(), wxString::FromUTF8("出力設定..."));
  // The same x and a larger y put the settings button directly in the column below Abort.
  EXPECT_EQ(settings->GetPosition().x, window_->Control(ids::kAbort)->GetPosition().x);
  EXPECT_GT(settings->GetPosition().y, window_->Control(ids::kAbort)->GetPosition().y);
}

}  // namespace
}  // namespace tolven::gui::testing

namespace tolven::gui::testing {
namespace {
namespace ids = control_ids;

bool Overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh) {
  // Strict comparisons treat the rectangles as half-open, so touching edges do not overlap: one
  // spanning 0 to 10 and one starting at 10 give 10 < 10, which is false.
  return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

// The additions sit where the template leaves room: inside the dialog, over no control of the
// template and across no group box's border, each at its place in dialog units.
TEST_F(MainWindowTest, TheAdditionsSitInTheRoomTheTemplateLeaves) {
  const DialogUnits& du = window_->units();
  for (const TemplateControl& added : kMainDialogAdditions) {
    SCOPED_TRACE(added.id);
    // The limits are the dialog's client size in dialog units; all the geometry in these loops is
    // compared in those units, before any conversion to pixels.
    EXPECT_LE(added.x + added.w, 315);
    EXPECT_LE(added.y + added.h, 228);
    for (const TemplateControl& c : kMainDialogControls) {
      EXPECT_FALSE(Overlap(added.x, added.y, added.w, added.h, c.x, c.y, c.w, c.h)) << c.id;
    }
    for (const TemplateGroup& g : kMainDialogGroups) {
      // A group box may hold an addition entirely or not meet it at all. One that crosses the
      // border is neither inside nor clear of the box, so it fails both halves of the check below.
      const bool inside = added.x >= g.x && added.x + added.w <= g.x + g.w && added.y >= g.y &&
                          added.y + added.h <= g.y + g.h;
      EXPECT_TRUE(inside || !Overlap(added.x, added.y, added.w, added.h, g.x, g.y, g.w, g.h))
          << g.caption;
    }
    wxWindow* control = window_->Control(added.id);
    ASSERT_NE(control, nullptr);
    // The table has been checked against itself above; from here on the real controls are compared
    // with it, in pixels.
    EXPECT_EQ(control->GetPosition(), du.Point(added.x, added.y));
    EXPECT_EQ(control->GetSize(), du.Size(added.w, added.h));
    EXPECT_TRUE(KindMatches(control, added.kind));
    if (added.kind == Kind::kButton) EXPECT_EQ(Utf8(control->GetLabel()), added.caption);
  }
}

}  // namespace
}  // namespace tolven::gui::testing
