/*
 * Shows a set of export settings in a two-column grid of controls and turns the controls back into
 * settings. The constructor fills every control from the settings it is given, Settings reads them
 * out again, and TransferDataFromWindow runs that result through FirstInvalidSetting. wxDialog
 * calls the latter when OK is pressed and closes only if it returns true, while Cancel skips the
 * check.
 */
#include "gui/export_settings_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/main_window.h"
#include "gui/wx_text.h"

namespace tolven::gui {

ExportSettingsDialog::ExportSettingsDialog(wxWindow* parent, const ExportSettings& settings)
    : wxDialog(parent, wxID_ANY, U8("出力設定"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      shown_(settings) {
  if (parent != nullptr) SetFont(parent->GetFont());
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  auto label = [this, grid](const char* text) {
    grid->Add(new wxStaticText(this, wxID_ANY, U8(text)), 0, wxALIGN_CENTER_VERTICAL);
  };

  label("座標系");
  crs_ = new wxChoice(this, wxID_ANY);
  // Entries are appended in the order of CrsChoices, because Settings uses the selected index to
  // look up the same table. Sorting or filtering the list here would return the wrong code.
  for (const CrsChoice& choice : CrsChoices()) {
    crs_->Append(FromCp932(choice.caption));
    if (choice.epsg == settings.crs) crs_->SetSelection(crs_->GetCount() - 1);
  }
  // A code that is not in the table falls back to the first entry, which Settings reports as 0.
  if (crs_->GetSelection() == wxNOT_FOUND) crs_->SetSelection(0);
  grid->Add(crs_, 1, wxEXPAND);

  label("原点 (東,北 m)");
  origin_ = new wxTextCtrl(this, wxID_ANY, FromCp932(settings.origin));
  origin_->SetHint(U8("空欄は自動 (南西の点)"));
  grid->Add(origin_, 1, wxEXPAND);

  label("海域");
  auto* sea = new wxBoxSizer(wxHORIZONTAL);
  // wxRB_GROUP starts the group and the next button joins it, so exactly one is set and Settings
  // needs to read only sea_hole_.
  sea_value_ = new wxRadioButton(this, wxID_ANY, U8("海域の値にする"), wxDefaultPosition,
                                 wxDefaultSize, wxRB_GROUP);
  sea_hole_ = new wxRadioButton(this, wxID_ANY, U8("穴にする"));
  (settings.sea_as_hole ? sea_hole_ : sea_value_)->SetValue(true);
  sea->Add(sea_value_, 0, wxRIGHT, 8);
  sea->Add(sea_hole_);
  grid->Add(sea);

  // Fills the left cell of this row; without it the check box would land in the label column and
  // every later row would shift by one cell.
  label("");
  fill_missing_ = new wxCheckBox(this, wxID_ANY, U8("欠けたタイルを海域で埋める (50m メッシュ)"));
  fill_missing_->SetValue(settings.fill_missing);
  grid->Add(fill_missing_);

  label("立体 (STL)");
  auto* solid = new wxBoxSizer(wxHORIZONTAL);
  solid_ = new wxCheckBox(this, wxID_ANY, U8("底面を付ける  深さ (m)"));
  solid_->SetValue(settings.solid);
  solid_base_ = new wxTextCtrl(this, wxID_ANY, FromCp932(settings.solid_base));
  solid->Add(solid_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  solid->Add(solid_base_, 1);
  grid->Add(solid, 1, wxEXPAND);

  label("DXF 実寸のメッシュ");
  dxf_mesh_ = new wxChoice(this, wxID_ANY);
  dxf_mesh_->Append(U8("3DFACE"));
  dxf_mesh_->Append(U8("ポリフェースメッシュ"));
  dxf_mesh_->Append(U8("ベジェ曲面"));
  // The index is the enum value, here and in Settings, so the three entries above must keep the
  // order of mesh::DxfMesh.
  dxf_mesh_->SetSelection(static_cast<int>(settings.dxf_mesh));
  grid->Add(dxf_mesh_, 1, wxEXPAND);

  label("標高");
  exact_ = new wxCheckBox(this, wxID_ANY, U8("0.1 m まで読む (50m メッシュ)"));
  exact_->SetValue(settings.exact_elevation);
  grid->Add(exact_);

  label("最大誤差 (m)");
  max_error_ = new wxTextCtrl(this, wxID_ANY, FromCp932(settings.max_error));
  max_error_->SetHint(U8("空欄は全点 (簡略化しない)"));
  grid->Add(max_error_, 1, wxEXPAND);

  label("最大三角形数");
  max_triangles_ = new wxTextCtrl(this, wxID_ANY, FromCp932(settings.max_triangles));
  max_triangles_->SetHint(U8("空欄は制限なし"));
  grid->Add(max_triangles_, 1, wxEXPAND);
  grid->AddGrowableCol(1);

  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(new wxButton(this, wxID_OK, "OK"));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, U8("キャンセル")));
  buttons->Realize();

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  // Fitting comes before centring, since the centred position depends on the final size.
  SetSizerAndFit(top);
  Centre();
}

// Starts from a copy of the settings passed in, so a field without a control would keep its value.
// Text is handed over as typed, converted to CP932 but not checked, so the result can be invalid
// until FirstInvalidSetting has accepted it.
ExportSettings ExportSettingsDialog::Settings() const {
  ExportSettings settings = shown_;
  const int crs = crs_->GetSelection();
  // Covers both the first entry and wxNOT_FOUND (-1), so a negative index never reaches the table.
  settings.crs = crs <= 0 ? 0 : CrsChoices()[static_cast<std::size_t>(crs)].epsg;
  settings.origin = ToCp932(origin_->GetValue());
  settings.sea_as_hole = sea_hole_->GetValue();
  settings.fill_missing = fill_missing_->GetValue();
  settings.solid = solid_->GetValue();
  settings.solid_base = ToCp932(solid_base_->GetValue());
  settings.dxf_mesh = static_cast<mesh::DxfMesh>(std::max(0, dxf_mesh_->GetSelection()));
  settings.exact_elevation = exact_->GetValue();
  settings.max_error = ToCp932(max_error_->GetValue());
  settings.max_triangles = ToCp932(max_triangles_->GetValue());
  return settings;
}

bool ExportSettingsDialog::TransferDataFromWindow() {
  // Only the first invalid field is reported; a second one shows up at the next press of OK.
  const SettingsField field = FirstInvalidSetting(Settings());
  if (field == SettingsField::kNone) return true;
  ShowUserMessage(this, UserMessage{SettingsFieldMessage(field), {}, {}});
  // The target for a field that has no case of its own below.
  wxWindow* focus = sea_hole_;
  switch (field) {
    case SettingsField::kOrigin:
      focus = origin_;
      break;
    case SettingsField::kSolidBase:
      focus = solid_base_;
      break;
    // Both errors lead to the maximum error box, even though the second one also concerns the
    // triangle count.
    case SettingsField::kMaxError:
    case SettingsField::kMaxTrianglesWithoutError:
      focus = max_error_;
      break;
    case SettingsField::kMaxTriangles:
      focus = max_triangles_;
      break;
    default:
      break;
  }
  focus->SetFocus();
  return false;
}

}  // namespace tolven::gui
