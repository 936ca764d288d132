// The dialog as a Japanese desktop shows it: captions that fit their boxes in every installed
// Japanese face, the window manager's hints, the message boxes and the one overwrite prompt, the
// focus after a command, the list's scroll bars, the folder the file dialogs start in, and the
// toolkit's and the system's texts in the user's language.
#include <dlfcn.h>
#include <locale.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/fontenum.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

// After wx/msgdlg.h, which declares its base.
#include <wx/generic/msgdlgg.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/control_ids.h"
#include "dialog_harness.h"
#include "gui/elevation_app.h"
#include "gui/gtk_extras.h"
#include "gui/wx_text.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "text/cp932.h"

namespace tolven::gui::testing {
namespace {
namespace ids = control_ids;
using std::chrono::milliseconds;

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

template <typename Function>
Function Gtk(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

// What a control of the same kind and caption draws around its caption in font: the toolkit's
// natural width beyond the caption's own.
int FrameWidth(wxWindow* parent, wxWindow* like, const wxFont& font) {
  wxWindow* probe = nullptr;
  if (dynamic_cast<wxRadioButton*>(like)) {
    probe = new wxRadioButton(parent, wxID_ANY, like->GetLabel());
  } else if (dynamic_cast<wxButton*>(like)) {
    probe = new wxButton(parent, wxID_ANY, like->GetLabel(), wxDefaultPosition, wxSize(10, 10));
  } else if (dynamic_cast<wxStaticBox*>(like)) {
    probe = new wxStaticBox(parent, wxID_ANY, like->GetLabel());
  } else {
    probe = new wxStaticText(parent, wxID_ANY, like->GetLabel());
  }
  probe->SetFont(font);
  const int frame = NaturalWidth(probe) - probe->GetTextExtent(like->GetLabel()).x;
  probe->Destroy();
  return std::max(0, frame);
}

bool HasCaption(wxWindow* child) {
  return (dynamic_cast<wxButton*>(child) || dynamic_cast<wxRadioButton*>(child) ||
          dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxStaticBox*>(child)) &&
         !child->GetLabel().empty();
}

// The Japanese faces of Debian's fonts-ipafont-gothic and fonts-noto-cjk, proportional and
// fixed-pitch, each by its English and its Japanese family name.
struct Face {
  const char* name;
  const char* local_name;
};
constexpr Face kFaces[] = {
    {"IPAPGothic", "IPA Pゴシック"},
    {"IPAGothic", "IPAゴシック"},
    {"Noto Sans CJK JP", "Noto Sans CJK JP"},
    {"Noto Sans Mono CJK JP", "Noto Sans Mono CJK JP"},
};

TEST(CaptionFitTest, EveryCaptionFitsItsBoxInEveryInstalledJapaneseFace) {
  int faces_tried = 0;
  for (const Face& face : kFaces) {
    wxString name = U8(face.name);
    if (!wxFontEnumerator::IsValidFacename(name)) name = U8(face.local_name);
    if (!wxFontEnumerator::IsValidFacename(name)) continue;
    ++faces_tried;
    SCOPED_TRACE(face.name);
    const wxFont font(wxFontInfo(9).FaceName(name));
    MainWindow window(nullptr, font);
    // The window is as large as its dialog units make it, whatever the captions needed.
    EXPECT_EQ(window.GetClientSize(), window.units().Size(315, 228));
    std::vector<wxRect> groups;
    for (wxWindow* child : window.GetChildren()) {
      if (dynamic_cast<wxStaticBox*>(child)) groups.push_back(child->GetRect());
    }
    for (wxWindow* child : window.GetChildren()) {
      if (!HasCaption(child)) continue;
      SCOPED_TRACE(Utf8(child->GetLabel()));
      // A label is its text; other controls draw something around it.
      const int frame = dynamic_cast<wxStaticText*>(child) ? 0 : FrameWidth(&window, child, font);
      const int needed = frame + child->GetTextExtent(child->GetLabel()).x;
      EXPECT_LE(needed, child->GetSize().x) << "font " << child->GetFont().GetFractionalPointSize();
      EXPECT_GE(child->GetFont().GetFractionalPointSize(), 6.0);
      // A caption that fits at 9 points keeps them.
      if (child->GetFont().GetFractionalPointSize() < 9.0) {
        wxWindow* probe = new wxStaticText(&window, wxID_ANY, child->GetLabel());
        probe->SetFont(font);
        EXPECT_GT(frame + probe->GetTextExtent(child->GetLabel()).x, child->GetSize().x);
        probe->Destroy();
      }
      // No control reaches over the border of a group box it starts in.
      if (dynamic_cast<wxStaticBox*>(child)) continue;
      for (const wxRect& group : groups) {
        if (group.Contains(child->GetPosition())) {
          EXPECT_LE(child->GetRect().GetRight(), group.GetRight() - 1);
        }
      }
    }
  }
  EXPECT_GT(faces_tried, 0) << "no Japanese face installed";
}

using JapaneseDesktopTest = DialogHarness;

TEST_F(JapaneseDesktopTest, TheWindowManagerIsAskedForTheCaptionAndBorderOnly) {
  const auto get_window = Gtk<void* (*)(void*)>("gtk_widget_get_window");
  const auto get_decorations = Gtk<int (*)(void*, int*)>("gdk_window_get_decorations");
  const auto get_deletable = Gtk<int (*)(void*)>("gtk_window_get_deletable");
  ASSERT_TRUE(get_window && get_decorations && get_deletable);
  RunModal([this, get_window, get_decorations, get_deletable] {
    void* gdk_window = get_window(window_->GetHandle());
    ASSERT_NE(gdk_window, nullptr);
    int decorations = 0;
    ASSERT_TRUE(get_decorations(gdk_window, &decorations));
    EXPECT_EQ(decorations, (1 << 1) | (1 << 3));  // GDK_DECOR_BORDER | GDK_DECOR_TITLE
    EXPECT_FALSE(get_deletable(window_->GetHandle()));
  });
}

TEST_F(JapaneseDesktopTest, AMessageBoxShowsTheExclamationIconAndANormalOkButton) {
  // The box builds its controls only once it is shown: look at it from inside its own loop.
  Dialogs().answer = false;
  bool looked = false;
  RunModal([this, &looked] {
    window_->CallAfter([&looked] {
      ProcessEventsFor(milliseconds(200));
      wxGenericMessageDialog* box = nullptr;
      for (wxWindow* top : wxTopLevelWindows) {
        if (auto* found = dynamic_cast<wxGenericMessageDialog*>(top)) box = found;
      }
      ASSERT_NE(box, nullptr);
      looked = true;
      bool icon = false;
      wxButton* ok = nullptr;
      std::function<void(wxWindow*)> visit = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
          if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(child)) {
            icon = bitmap->GetBitmap().IsOk();
          }
          if (auto* button = dynamic_cast<wxButton*>(child)) ok = button;
          visit(child);
        }
      };
      visit(box);
      EXPECT_TRUE(icon);
      EXPECT_NE(ok, nullptr);
      if (ok != nullptr) {
        EXPECT_EQ(ok->GetId(), wxID_OK);
        EXPECT_LT(ok->GetSize().x, box->GetClientSize().x / 2);
      }
      box->EndModal(wxID_OK);
    });
    ShowUserMessage(window_.get(), UserMessage{ToCp932(U8("オプションの指定が不正です")), {}, {}});
  });
  Dialogs().answer = true;
  EXPECT_TRUE(looked);
}

TEST_F(JapaneseDesktopTest, AnExistingFileIsConfirmedOnceInJapaneseWithNoAsTheDefault) {
  tolven::testing::TempDir temp;
  const std::string existing = temp.Write("terrain.dxf", "old");
  wxString yes;
  wxString no;
  Dialogs().inspect = [&](wxDialog* dialog) {
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    ASSERT_NE(box, nullptr);
    yes = box->GetYesLabel();
    no = box->GetNoLabel();
  };
  bool replace = false;
  RunModal([&] { replace = ConfirmOverwrite(window_.get(), FromFileSystem(existing), "x"); });
  EXPECT_TRUE(replace);  // the answerer says Yes
  ASSERT_EQ(Dialogs().shown.size(), 1u);
  const ShownDialog& box = Dialogs().shown[0];
  EXPECT_EQ(Utf8(box.message), existing + " は既に存在します。\n上書きしますか?");
  EXPECT_EQ(box.style & (wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION),
            wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
  EXPECT_EQ(Utf8(yes), "はい(&Y)");
  EXPECT_EQ(Utf8(no), "いいえ(&N)");
}

TEST_F(JapaneseDesktopTest, TheFileDialogsStartInTheFolderOfTheTilesOpenedLast) {
  ChooseTiles(RidgeTiles());
  const wxString folder = FromFileSystem(SamplePath("ridge-2x2"));
  RunModal([this] {
    EXPECT_TRUE(window_->tile_folder().empty());
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 4; }));
    // From now on the real dialogs, which the answerer cancels.
    window_->SetTileFileChooser(nullptr);
    dialog_->OnOpenMapData();
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
    ASSERT_TRUE(ProcessEventsUntil([] { return Dialogs().shown.size() == 2; }));
  });
  ASSERT_EQ(Dialogs().shown.size(), 2u);
  for (const ShownDialog& shown : Dialogs().shown) {
    SCOPED_TRACE(Utf8(shown.caption));
    EXPECT_EQ(shown.kind, "file");
    EXPECT_EQ(wxFileName::DirName(shown.folder).GetFullPath(),
              wxFileName::DirName(folder).GetFullPath());
  }
  // The save dialog asks nothing itself: the one question comes from the program.
  EXPECT_FALSE(Dialogs().shown[1].style & wxFD_OVERWRITE_PROMPT);
  EXPECT_EQ(Get<wxListCtrl>(ids::kTileList)->GetItemCount(), 4);  // the cancel kept the set
}

TEST_F(JapaneseDesktopTest, TheFocusComesBackAfterAnExportAndAfterAMessage) {
  tolven::testing::TempDir temp;
  ChooseTiles({SamplePath("coast-1x1/503366.mem")});
  ChooseDxf((temp.path() / "coast.dxf").string());
  RunModal([this] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 1; }));
    Get<wxRadioButton>(ids::kDensity4)->SetValue(true);
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
    ASSERT_TRUE(
        ProcessEventsUntil([this] { return dxf_choices_asked() == 1 && !dialog_->busy(); }));
    ProcessEventsFor(milliseconds(100));
    EXPECT_EQ(wxWindow::FindFocus(), window_->Control(ids::kCreateDxf));
    // A message box takes the focus; afterwards it is back on the button.
    Get<wxTextCtrl>(ids::kSeaValue)->ChangeValue("x");
    ASSERT_TRUE(ClickOn(window_->Control(ids::kCreateDxf)));
    ASSERT_TRUE(ProcessEventsUntil([] { return !Dialogs().shown.empty(); }));
    ProcessEventsFor(milliseconds(100));
    EXPECT_EQ(wxWindow::FindFocus(), window_->Control(ids::kCreateDxf));
  });
}

TEST_F(JapaneseDesktopTest, SixtyFourTilesShowTheListsScrollBarWithoutThePointer) {
  tolven::testing::TempDir temp;
  std::vector<std::string> tiles;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const std::string mesh = "5339" + std::to_string(row) + std::to_string(column);
      tiles.push_back(temp.Write(
          mesh + ".mem",
          tolven::testing::TileFileBytes(mesh, "map", [](int, int) { return "  100"; })));
    }
  }
  ChooseTiles(tiles);
  const auto overlay = Gtk<int (*)(void*)>("gtk_scrolled_window_get_overlay_scrolling");
  const auto scrolled_type = Gtk<unsigned long (*)()>("gtk_scrolled_window_get_type");
  const auto is_a = Gtk<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
  ASSERT_TRUE(overlay && scrolled_type && is_a);
  RunModal([&] {
    ASSERT_TRUE(ClickOn(window_->Control(ids::kOpenMapData)));
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return Get<wxListCtrl>(ids::kTileList)->GetItemCount() == 64; }));
    ProcessEventsFor(milliseconds(100));
    int scrolled = 0;
    std::function<void(wxWindow*)> visit = [&](wxWindow* window) {
      if (window->GetHandle() != nullptr && is_a(window->GetHandle(), scrolled_type())) {
        ++scrolled;
        EXPECT_FALSE(overlay(window->GetHandle()));
      }
      for (wxWindow* child : window->GetChildren()) visit(child);
    };
    visit(window_->Control(ids::kTileList));
    EXPECT_GT(scrolled, 0);
  });
}

// These run under LANG=ja_JP.UTF-8, in a CTest entry of their own (gui_japanese_locale); the
// binary run by hand under another language skips them.
bool JapaneseLanguage() {
  const char* lang = std::getenv("LANG");
  return lang != nullptr && std::strncmp(lang, "ja_JP", 5) == 0;
}

TEST(JapaneseLocaleTest, TheToolkitAndTheSystemSpeakJapaneseAndTheDialogFindsTheIpaFace) {
  if (!JapaneseLanguage())
    GTEST_SKIP() << "runs under LANG=ja_JP.UTF-8 (ctest -R gui_japanese_locale)";
  // Without the locale the C library and the toolkit fall back to English: that is a broken set-up,
  // not a reason to pass.
  const locale_t japanese = newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr);
  ASSERT_NE(japanese, nullptr)
      << "the locale ja_JP.UTF-8 is not installed (scripts/install-deps makes it with localedef)";
  freelocale(japanese);
  UseUserLanguage();
  EXPECT_EQ(Utf8(wxGetTranslation("Cancel")), "キャンセル");
  EXPECT_EQ(std::string(std::strerror(EACCES)), "許可がありません");
  // Numbers still read with a decimal point.
  EXPECT_EQ(std::atof("1.5"), 1.5);
  // Fontconfig names the IPA fonts in Japanese here; the dialog must still find them.
  if (wxFontEnumerator::IsValidFacename(U8("IPA Pゴシック"))) {
    EXPECT_EQ(Utf8(DialogFont().GetFaceName()), "IPA Pゴシック");
  }
}

}  // namespace
}  // namespace tolven::gui::testing
