#include "gui/dialog_units.h"

#include <wx/dcclient.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

#include "gui/wx_text.h"

namespace tolven::gui {

DialogUnits DialogUnits::ForFont(const wxWindow& window, const wxFont& font) {
  wxClientDC dc(const_cast<wxWindow*>(&window));
  dc.SetFont(font);
  wxCoord width = 0;
  wxCoord height = 0;
  dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height);
  // The average over 52 letters, rounded: (width / 26 + 1) / 2.
  const int base_x = (width / 26 + 1) / 2;
  const int base_y = dc.GetCharHeight();
  return DialogUnits(base_x > 0 ? base_x : 6, base_y > 0 ? base_y : 12);
}

wxFont DialogFont() {
  // Proportional Japanese gothic faces first, as the dialogs were designed in one.
  static const char* const kFaces[] = {
      "ＭＳ Ｐゴシック",  "MS PGothic", "IPAPGothic",   "IPAGothic",
      "Noto Sans CJK JP", "VL PGothic", "TakaoPGothic",
  };
  for (const char* face : kFaces) {
    const wxString name = U8(face);
    if (wxFontEnumerator::IsValidFacename(name)) {
      return wxFont(wxFontInfo(9).FaceName(name));
    }
  }
  wxFont fallback = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  fallback.SetPointSize(9);
  return fallback;
}

}  // namespace tolven::gui
