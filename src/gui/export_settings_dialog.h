// ExportSettingsDialog: the second dialog (出力設定), holding the true-scale formats' options.
#pragma once

#include <wx/dialog.h>

#include "app/export_settings.h"

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxTextCtrl;

namespace tolven::gui {

class ExportSettingsDialog : public wxDialog {
 public:
  ExportSettingsDialog(wxWindow* parent, const ExportSettings& settings);

  // The settings as the controls show them.
  ExportSettings Settings() const;

  // Refuses what FirstInvalidSetting names, with a message and the focus on the field.
  bool TransferDataFromWindow() override;

 private:
  ExportSettings shown_;
  wxChoice* crs_ = nullptr;
  wxTextCtrl* origin_ = nullptr;
  wxRadioButton* sea_value_ = nullptr;
  wxRadioButton* sea_hole_ = nullptr;
  wxCheckBox* fill_missing_ = nullptr;
  wxCheckBox* solid_ = nullptr;
  wxTextCtrl* solid_base_ = nullptr;
  wxChoice* dxf_mesh_ = nullptr;
  wxCheckBox* exact_ = nullptr;
  wxTextCtrl* max_error_ = nullptr;
  wxTextCtrl* max_triangles_ = nullptr;
};

}  // namespace tolven::gui
