/*
 * Builds a fixed layout in which each position and size comes from dialog units measured in the
 * dialog's own font, with no sizer.
 */
#include "gui/about_box.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "gui/app_icon.h"
#include "gui/dialog_units.h"
#include "gui/wx_text.h"

namespace tolven::gui {

CAboutDialog::CAboutDialog(wxWindow* parent) {
  Create(parent, wxID_ANY, U8("バージョン情報"), wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  // Set before measuring and before creating the children, which inherit this font. At base units
  // 6 by 12 the client area becomes 227 by 165 pixels.
  SetFont(DialogFont());
  const DialogUnits du = DialogUnits::ForFont(*this, GetFont());

  new wxStaticBitmap(this, kAboutIconId, AppIconBitmap(32), du.Point(7, 7), du.Size(20, 20));
  new wxStaticText(this, kAboutTextId, "TOLVEN  Version 3.0", du.Point(45, 7), du.Size(99, 10),
                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  auto* ok = new wxButton(this, wxID_OK, "OK", du.Point(19, 89), du.Size(50, 14));
  ok->SetDefault();
  SetClientSize(du.Size(151, 110));
  CentreOnParent();
}

}  // namespace tolven::gui
