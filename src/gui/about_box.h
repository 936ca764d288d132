// CAboutDialog: the about box, "TOLVEN  Version 3.0" beside the application icon, and OK.
#pragma once

#include <wx/dialog.h>

namespace tolven::gui {

class CAboutDialog : public wxDialog {
 public:
  explicit CAboutDialog(wxWindow* parent);
};

// The ids of the about box's own controls (OK is wxID_OK).
inline constexpr int kAboutIconId = 2001;
inline constexpr int kAboutTextId = 2002;

}  // namespace tolven::gui
