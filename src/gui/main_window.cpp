#include "gui/main_window.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// After wx/msgdlg.h, which declares its base.
#include <wx/generic/msgdlgg.h>

#include <algorithm>
#include <exception>

#include "app/control_ids.h"
#include "app/dialog_template.h"
#include "app/main_dialog.h"
#include "gui/about_box.h"
#include "gui/app_icon.h"
#include "gui/compact_style.h"
#include "gui/export_settings_dialog.h"
#include "gui/gtk_extras.h"
#include "gui/preview_window.h"
#include "gui/wx_text.h"
#include "text/cp932.h"

namespace tolven::gui {
namespace ids = control_ids;

namespace {

// The tile list takes no part in tab traversal; it is reached with the mouse.
class TileList : public wxListCtrl {
 public:
  using wxListCtrl::wxListCtrl;
  bool AcceptsFocusFromKeyboard() const override { return false; }
};

using Kind = TemplateKind;
constexpr auto& kControls = kMainDialogControls;
constexpr auto& kGroups = kMainDialogGroups;

// The toolkit takes window ids below 32767 only; the about command's id is above, so its button
// carries a stand-in id.
constexpr int kAboutWindowId = 30001;

int WindowIdOf(int control_id) {
  return control_id == ids::kAppAbout ? kAboutWindowId : control_id;
}

int CommandIdOf(int window_id) { return window_id == kAboutWindowId ? ids::kAppAbout : window_id; }

// How far right a radio button may reach, in dialog units: to just inside the border of the
// innermost group box that holds it.
int RadioRoom(const TemplateControl& item) {
  int room = item.x + item.w;
  int innermost = 0;
  for (const TemplateGroup& group : kGroups) {
    const bool inside = item.x >= group.x && item.x + item.w <= group.x + group.w &&
                        item.y >= group.y && item.y + item.h <= group.y + group.h;
    if (inside && (innermost == 0 || group.w < innermost)) {
      innermost = group.w;
      room = group.x + group.w - 2;
    }
  }
  return room;
}

constexpr int kClientWidth = 315;
constexpr int kClientHeight = 228;

// A radio group's checked index, or -1 when none is checked.
int CheckedIndex(const std::vector<wxRadioButton*>& group) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i] != nullptr && group[i]->GetValue()) return static_cast<int>(i);
  }
  return -1;
}

void CheckIndex(const std::vector<wxRadioButton*>& group, int index) {
  if (index < 0 || index >= static_cast<int>(group.size())) return;  // a group cannot be cleared
  group[static_cast<std::size_t>(index)]->SetValue(true);
}

}  // namespace

MainWindow::MainWindow(wxWindow* parent, const wxFont& font)
    : wxDialog(), units_(6, 12), toolkit_(*this), pump_(toolkit_) {
  // A caption and a frame but no system menu, hence no close or minimise box; with no parent it
  // has its own taskbar entry.
  Create(parent, wxID_ANY, "TOLVEN", wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxDIALOG_NO_PARENT);
  RequestCaptionOnly(this);
  SetFont(font);
  units_ = DialogUnits::ForFont(*this, GetFont());
  ApplyCompactStyle(units_);
  BuildControls();
  SetClientSize(units_.Size(kClientWidth, kClientHeight));
  Centre();

  Bind(wxEVT_BUTTON, &MainWindow::OnButton, this);
  Bind(wxEVT_CHAR_HOOK, &MainWindow::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnClose, this);
  Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
    last_focus_ = event.GetWindow();
    event.Skip();
  });
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
  for (const TemplateGroup& group : kGroups) {
    auto* box = new wxStaticBox(this, wxID_ANY, U8(group.caption), units_.Point(group.x, group.y),
                                units_.Size(group.w, group.h));
    FitCaption(box, box->GetSize().x);
  }
  for (const TemplateControl& item : kControls) {
    const wxPoint pos = units_.Point(item.x, item.y);
    const wxSize size = units_.Size(item.w, item.h);
    const wxString caption = U8(item.caption);
    switch (item.kind) {
      case Kind::kButton:
        FitCaption(new wxButton(this, WindowIdOf(item.id), caption, pos, size), size.x);
        break;
      case Kind::kDefaultButton: {
        auto* button = new wxButton(this, item.id, caption, pos, size);
        button->SetDefault();
        FitCaption(button, size.x);
        break;
      }
      case Kind::kEdit: {
        auto* edit = new wxTextCtrl(this, item.id, wxEmptyString, pos, size);
        if (item.id == ids::kSeaValue) sea_value_ = edit;
        if (item.id == ids::kBaseX) base_x_ = edit;
        if (item.id == ids::kBaseZ) base_z_ = edit;
        if (item.id == ids::kName) name_ = edit;
        break;
      }
      case Kind::kCombo: {
        wxArrayString entries;
        for (const std::string& entry : RatioComboEntries()) entries.Add(FromCp932(entry));
        ratio_ = new wxComboBox(this, item.id, wxEmptyString, pos, size, entries,
                                wxCB_DROPDOWN | wxCB_SORT);
        break;
      }
      case Kind::kFirstRadio:
      case Kind::kRadio: {
        const long style = item.kind == Kind::kFirstRadio ? wxRB_GROUP : 0;
        auto* radio = new wxRadioButton(this, item.id, caption, pos, size, style);
        // GTK's radio indicator is wider than the classic one: the button may widen to just
        // inside its group box, and beyond that its caption gets a smaller font, so that no
        // button reaches over the box's border.
        FitCaption(radio, size.x, units_.X(RadioRoom(item)) - pos.x);
        if (item.id >= ids::kDensity1 && item.id <= ids::kDensity4) density_.push_back(radio);
        if (item.id == ids::kSurfaceFaces || item.id == ids::kSurfaceBezier) {
          surface_.push_back(radio);
        }
        break;
      }
      case Kind::kList:
        tile_list_ =
            new TileList(this, item.id, pos, size,
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER | wxBORDER_SUNKEN);
        // A long list shows that it scrolls, as the classic list view does.
        ShowScrollBarsAlways(tile_list_);
        break;
      case Kind::kLabel:
        FitCaption(new wxStaticText(this, item.id, caption, pos, size, wxST_NO_AUTORESIZE), size.x);
        break;
      case Kind::kProgress:
        progress_ = new wxGauge(this, item.id, progress_max_ - progress_min_, pos, size,
                                wxGA_HORIZONTAL | wxGA_SMOOTH | wxBORDER_SIMPLE);
        break;
    }
  }
  // Beyond the template, where its layout leaves room: the settings button under the output
  // buttons, and the line between the list and the progress bar.
  for (const TemplateControl& item : kMainDialogAdditions) {
    const wxPoint pos = units_.Point(item.x, item.y);
    const wxSize size = units_.Size(item.w, item.h);
    if (item.kind == Kind::kButton) {
      auto* button = new wxButton(this, item.id, U8(item.caption), pos, size);
      FitCaption(button, size.x);
      // The preview needs something loaded.
      if (item.id == ids::kPreview) button->Enable(false);
    } else {
      outcome_ = new wxStaticText(this, item.id, wxEmptyString, pos, size,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    }
  }
  SetShadeAvailable(shade_available_);
  // The first control with a tab stop takes the focus when the dialog appears.
  if (wxWindow* open = FindWindow(ids::kOpenMapData)) {
    open->SetFocus();
    last_focus_ = open;
  }
}

void MainWindow::RunCommand(int command_id) {
  if (!command_handler_) return;
  wxWindow* focus_before = last_focus_;
  commands_.push_back(command_id);
  try {
    command_handler_(command_id);
  } catch (const std::exception& error) {
    // No exception may cross into the toolkit's event loop; say what happened instead.
    ShowUserMessage(this, UserMessage{ToCp932(U8("内部エラー")), {}, error.what()});
  } catch (...) {
    ShowUserMessage(this, UserMessage{ToCp932(U8("内部エラー")), {}, {}});
  }
  commands_.pop_back();
  if (commands_.empty() && IsShown()) RestoreFocus(focus_before);
}

void MainWindow::RestoreFocus(wxWindow* before) {
  // An output disables the button that started it, and a message box takes the focus away:
  // afterwards the keyboard works where it did before, or at the default button.
  wxWindow* focus = wxWindow::FindFocus();
  while (focus != nullptr && focus != this) focus = focus->GetParent();
  if (focus == this && wxWindow::FindFocus() != this) return;
  wxWindow* target = before;
  if (target == nullptr || !target->IsEnabled() || !target->IsShown()) {
    target = Control(ids::kOk);
  }
  if (target != nullptr && target->IsEnabled()) {
    target->SetFocus();
    last_focus_ = target;
  }
}

void MainWindow::OnButton(wxCommandEvent& event) { RunCommand(CommandIdOf(event.GetId())); }

void MainWindow::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE) {
    // Esc is the cancel command, which the dialog drops; during a run it is not even that.
    if (!in_command()) RunCommand(ids::kCancel);
    return;
  }
  // While a command runs, its pump hands keys to the controls but Tab, Enter and Esc do not act
  // as dialog keys (no focus moves, no default button).
  if (in_command() && (key == WXK_TAB || key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) return;
  if (key == WXK_TAB && !event.ControlDown() && !event.AltDown()) {
    MoveFocus(!event.ShiftDown());
    return;
  }
  event.Skip();
}

std::vector<wxWindow*> MainWindow::TabStops() const {
  // In template order; a radio group is one stop, at its checked button.
  std::vector<wxWindow*> stops;
  for (const TemplateControl& item : kControls) {
    wxWindow* control = Control(item.id);
    if (control == nullptr) continue;
    switch (item.kind) {
      case Kind::kButton:
      case Kind::kDefaultButton:
      case Kind::kEdit:
      case Kind::kCombo:
        stops.push_back(control);
        break;
      case Kind::kFirstRadio: {
        const std::vector<wxRadioButton*>& group = item.id == ids::kDensity1 ? density_ : surface_;
        wxWindow* stop = group.front();
        for (wxRadioButton* radio : group) {
          if (radio->GetValue()) stop = radio;
        }
        stops.push_back(stop);
        break;
      }
      default:
        break;  // radio buttons after the first, the list, labels and the progress bar
    }
  }
  return stops;
}

void MainWindow::MoveFocus(bool forward) {
  const std::vector<wxWindow*> stops = TabStops();
  if (stops.empty()) return;
  // Where the focus is now: the dialog's child that holds it (a combo's inner parts count as the
  // combo), or the last child that had it.
  wxWindow* current = wxWindow::FindFocus();
  while (current != nullptr && current->GetParent() != this) current = current->GetParent();
  if (current == nullptr) current = last_focus_;
  // A radio button stands for its group's stop.
  for (const std::vector<wxRadioButton*>* group : {&density_, &surface_}) {
    if (std::find(group->begin(), group->end(), current) == group->end()) continue;
    for (wxRadioButton* radio : *group) {
      if (std::find(stops.begin(), stops.end(), radio) != stops.end()) current = radio;
    }
  }
  const auto found = std::find(stops.begin(), stops.end(), current);
  const int count = static_cast<int>(stops.size());
  int index =
      found == stops.end() ? (forward ? -1 : count) : static_cast<int>(found - stops.begin());
  for (int step = 0; step < count; ++step) {
    index = (index + (forward ? 1 : count - 1)) % count;
    wxWindow* next = stops[index];
    if (next->IsEnabled() && next->IsShown()) {
      next->SetFocus();
      last_focus_ = next;
      return;
    }
  }
}

void MainWindow::OnClose(wxCloseEvent& event) {
  if (event.CanVeto()) {
    event.Veto();
    if (!in_command()) RunCommand(ids::kCancel);
    return;
  }
  // The session itself is ending: nothing is kept, so let the dialog go.
  EndDialog(ids::kCancel);
}

void MainWindow::EnableControl(int control_id, bool enabled) {
  // The buttons change state when an output starts or ends: the bar shows its true position then.
  FlushProgress(true);
  if (wxWindow* control = Control(control_id)) control->Enable(enabled);
}

wxWindow* MainWindow::Control(int control_id) const { return FindWindow(WindowIdOf(control_id)); }

void MainWindow::SetIcons() { wxDialog::SetIcons(AppIcons()); }

void MainWindow::InsertListColumn(int column, const std::string& heading, int width_pixels) {
  tile_list_->InsertColumn(column, FromCp932(heading), wxLIST_FORMAT_LEFT, width_pixels);
}

void MainWindow::DeleteAllListRows() { tile_list_->DeleteAllItems(); }

void MainWindow::InsertListRow(int row, const std::string& column0_text) {
  tile_list_->InsertItem(row, FromCp932(column0_text));
}

void MainWindow::SetListText(int row, int column, const std::string& text) {
  if (row < 0 || row >= tile_list_->GetItemCount()) return;
  tile_list_->SetItem(row, column, FromCp932(text));
}

void MainWindow::SetProgressRange(int minimum, int maximum) {
  progress_min_ = minimum;
  progress_max_ = std::max(minimum, maximum);
  progress_->SetRange(progress_max_ - progress_min_);
  progress_pos_ = std::clamp(progress_pos_, progress_min_, progress_max_);
  ShowProgress(true);
}

void MainWindow::SetProgressPos(int position) {
  progress_pos_ = std::clamp(position, progress_min_, progress_max_);
  ShowProgress(true);
}

void MainWindow::DeltaProgressPos(int delta) {
  const long long moved = static_cast<long long>(progress_pos_) + delta;
  progress_pos_ = static_cast<int>(std::clamp<long long>(moved, progress_min_, progress_max_));
  ShowProgress(false);
}

namespace {
// Ten redraws a second look smooth enough, and cost an export almost nothing (one redraw costs
// a millisecond or two on a software-rendered display).
constexpr auto kProgressRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

void MainWindow::ShowProgress(bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - progress_shown_at_ < kProgressRedrawInterval) {
    progress_late_ = true;
    return;
  }
  progress_->SetValue(progress_pos_ - progress_min_);
  progress_shown_at_ = now;
  progress_late_ = false;
}

void MainWindow::FlushProgress(bool force) {
  if (progress_late_) ShowProgress(force);
}

void MainWindow::ShowMessage(const UserMessage& message) { ShowUserMessage(this, message); }

std::optional<std::vector<std::string>> MainWindow::ChooseTileFiles() {
  std::optional<std::vector<std::string>> chosen;
  if (tile_file_chooser_) {
    chosen = tile_file_chooser_();
  } else {
    // Several files, every file shown, no file name preset; it opens in the folder of the
    // tiles opened last.
    // The types: 50 m tiles, GSI's DEM downloads, every file.
    wxFileDialog dialog(this, U8("開く"), tile_folder_, wxEmptyString,
                        U8("50m メッシュ (*.mem)|*.mem;*.MEM|国土地理院 DEM (*.xml;*.zip)|"
                           "*.xml;*.zip;*.XML;*.ZIP|すべてのファイル (*.*)|*"),
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    wxArrayString paths;
    dialog.GetPaths(paths);
    chosen.emplace();
    for (const wxString& path : paths) chosen->push_back(ToFileSystem(path));
  }
  if (chosen && !chosen->empty())
    tile_folder_ = wxFileName(FromFileSystem(chosen->front())).GetPath();
  return chosen;
}

std::optional<std::string> MainWindow::ChooseDxfPath() {
  if (dxf_path_chooser_) return dxf_path_chooser_();
  const wxString save_caption = U8("名前を付けて保存");
  wxString folder = tile_folder_;  // where the tiles came from, until the user goes elsewhere
  wxString file;
  for (;;) {
    // The dialog asks nothing itself: the name it returns may still get ".dxf", so the one
    // question about an existing file is asked below, of the name that will be written.
    wxFileDialog dialog(this, save_caption, folder, file, U8("DXF ﾌｧｲﾙ (*.dxf)|*.dxf"), wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    const std::string path = WithDefaultDxfExtension(ToFileSystem(dialog.GetPath()));
    const wxString shown = FromFileSystem(path);
    if (!wxFileName::Exists(shown) || ConfirmOverwrite(this, shown, save_caption)) return path;
    const wxFileName name(shown);
    folder = name.GetPath();
    file = name.GetFullName();
  }
}

void MainWindow::RunAboutBox() {
  CAboutDialog about(this);
  about.ShowModal();
}

void MainWindow::PumpOneMessage() { pump_.PumpForOutput(); }

std::uint32_t MainWindow::PumpInterval() const { return pump_.OutputInterval(); }

// The pump's own clock decides whether it is time to look: a wait of an output is reached every
// few milliseconds, well inside the pump's look interval.
void MainWindow::PumpWhileWaiting() { pump_.PumpAfterStride(); }

void MainWindow::SaveOptionControls(ConversionOptions& options) {
  struct Field {
    wxString value;
    std::string* member;
    const char* label;
  };
  Field fields[] = {
      {sea_value_->GetValue(), &options.sea_value, "海域"},
      {ratio_->GetValue(), &options.ratio, "縦横比"},
      {name_->GetValue(), &options.name, "名前"},
      {base_x_->GetValue(), &options.base_x, "基点 X"},
      {base_z_->GetValue(), &options.base_z, "基点 Z"},
  };
  std::string replaced;  // one line per field that lost characters
  for (Field& field : fields) {
    bool lossless = true;
    *field.member = ToCp932(field.value, &lossless);
    if (!lossless) {
      replaced.append(1, '\n').append(ToCp932(U8(field.label))).append(": ").append(*field.member);
    }
  }
  options.surface_type = SurfaceTypeOfRadio(CheckedIndex(surface_));
  options.density = DensityOfRadio(CheckedIndex(density_));

  // Tell the user before the text is used, unless the dialog is only ending.
  const bool ending = !commands_.empty() && commands_.back() == ids::kOk;
  if (!replaced.empty() && !ending) {
    ShowUserMessage(
        this,
        UserMessage{ToCp932(U8("シフトJISで表せない文字は「?」に置き換えて使います。")) + replaced,
                    {},
                    {}});
  }
}

void MainWindow::LoadOptionControls(const ConversionOptions& options) {
  sea_value_->ChangeValue(FromCp932(options.sea_value));
  const wxString ratio = FromCp932(ComboSelectionFor(RatioComboEntries(), options.ratio));
  const int entry = ratio_->FindString(ratio, true);
  if (entry != wxNOT_FOUND) {
    ratio_->SetSelection(entry);
  } else {
    ratio_->SetSelection(wxNOT_FOUND);
    ratio_->ChangeValue(ratio);
  }
  CheckIndex(surface_, RadioOf(options.surface_type));
  CheckIndex(density_, RadioOf(options.density));
  name_->ChangeValue(FromCp932(options.name));
  base_x_->ChangeValue(FromCp932(options.base_x));
  base_z_->ChangeValue(FromCp932(options.base_z));
}

std::optional<WindowLayer::SavedPath> MainWindow::ChooseOutputPath(
    const std::vector<SaveType>& types, int preselected) {
  if (output_chooser_) return output_chooser_(types, preselected);
  if (dxf_path_chooser_ || types.size() <= 1)
    return WindowLayer::ChooseOutputPath(types, preselected);
  const wxString save_caption = U8("名前を付けて保存");
  wxString wildcard;
  for (const SaveType& type : types) {
    if (!wildcard.empty()) wildcard += "|";
    wildcard += FromCp932(type.caption) + "|*." + type.extension;
  }
  wxString folder = tile_folder_;
  wxString file;
  int filter = preselected;
  for (;;) {
    wxFileDialog dialog(this, save_caption, folder, file, wildcard, wxFD_SAVE);
    dialog.SetFilterIndex(filter);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    filter = dialog.GetFilterIndex();
    const int type = filter >= 0 && filter < static_cast<int>(types.size()) ? filter : 0;
    std::string path = ToFileSystem(dialog.GetPath());
    // A name without an extension gets that of the type chosen.
    if (wxFileName(FromFileSystem(path)).GetExt().empty()) {
      path += "." + types[static_cast<std::size_t>(type)].extension;
    }
    const wxString shown = FromFileSystem(path);
    if (!wxFileName::Exists(shown) || ConfirmOverwrite(this, shown, save_caption)) {
      return SavedPath{path, type};
    }
    const wxFileName name(shown);
    folder = name.GetPath();
    file = name.GetFullName();
  }
}

bool MainWindow::RunExportSettings(ExportSettings& settings) {
  if (settings_editor_) return settings_editor_(settings);
  ExportSettingsDialog dialog(this, settings);
  if (dialog.ShowModal() != wxID_OK) return false;
  settings = dialog.Settings();
  return true;
}

void MainWindow::SetOutcomeLine(const std::string& text, const std::string& path) {
  // A mnemonic sign in a path is no mnemonic.
  wxString line = FromCp932(text) + FromFileSystem(path);
  line.Replace("&", "&&");
  outcome_->SetLabel(line);
  outcome_->SetToolTip(outcome_->GetLabel());
}

wxString MainWindow::outcome_line() const { return outcome_->GetLabel(); }

void MainWindow::ResetFeedback() {
  SetProgressPos(progress_min_);
  outcome_->SetLabel(wxEmptyString);
  outcome_->UnsetToolTip();
}

void MainWindow::EnableOptionControls(bool enabled) {
  for (const int id : {ids::kSeaValue, ids::kRatio, ids::kBaseX, ids::kBaseZ, ids::kName,
                       ids::kDensity1, ids::kDensity2, ids::kDensity4, ids::kSurfaceFaces,
                       ids::kSurfaceBezier, ids::kExportSettings}) {
    if (wxWindow* control = Control(id)) control->Enable(enabled);
  }
}

void MainWindow::FocusControl(int control_id) {
  if (wxWindow* control = Control(control_id)) {
    control->SetFocus();
    last_focus_ = control;
  }
}

void MainWindow::ShowPreview(PreviewJob& job) {
  PreviewWindow window(this, job);
  if (preview_observer_) window.SetShownObserver(preview_observer_);
  window.ShowModal();
  job.Stop();
}

void MainWindow::EnablePreview(bool enabled) {
  if (wxWindow* preview = Control(ids::kPreview)) preview->Enable(enabled);
}

void MainWindow::SetShadeAvailable(bool available) {
  shade_available_ = available;
  wxWindow* shade = Control(ids::kCreateShade);
  if (shade == nullptr) return;
  if (available) {
    shade->UnsetToolTip();
  } else {
    shade->Enable(false);
    shade->SetToolTip(U8(ShadeNeedsWindowsTip()));
  }
}

void MainWindow::RunAsCommand(const std::function<void()>& action) {
  commands_.push_back(ids::kOpenMapData);
  action();
  commands_.pop_back();
}

void MainWindow::EndDialog(int result) {
  if (IsModal()) {
    EndModal(result);
  } else {
    SetReturnCode(result);
    Hide();
  }
}

void ShowUserMessage(wxWindow* parent, const UserMessage& message) {
  wxString text = FromCp932(message.text);
  if (!message.path.empty()) text += "\n" + FromFileSystem(message.path);
  if (!message.reason.empty()) text += "\n" + FromFileSystem(message.reason);
  // The toolkit's own generic box: GTK's message dialog shows no icon and stretches its one
  // button across the whole box.
  wxGenericMessageDialog box(parent, text, "TOLVEN", wxOK | wxICON_EXCLAMATION);
  box.ShowModal();
}

bool ConfirmOverwrite(wxWindow* parent, const wxString& path, const wxString& caption) {
  wxGenericMessageDialog box(parent, path + U8(" は既に存在します。\n上書きしますか?"), caption,
                             wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
  box.SetYesNoLabels(U8("はい(&Y)"), U8("いいえ(&N)"));
  return box.ShowModal() == wxID_YES;
}

std::string WithDefaultDxfExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  // A dot that begins the name (a hidden file) is no extension; nor is a trailing dot.
  if (path.size() == name_start) return path;  // a folder, not a file name
  if (dot != std::string::npos && dot > name_start) {
    return dot + 1 < path.size() ? path : path + "dxf";  // "terrain." means no extension yet
  }
  return path + ".dxf";
}

}  // namespace tolven::gui
