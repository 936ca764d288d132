#include "gui/dialog_units.h"

#include <wx/dcclient.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

#include <algorithm>

#include "gui/gtk_extras.h"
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
  // Proportional Japanese gothic faces first, as the dialogs were designed in one. Fontconfig
  // names a family in the user's language when it has such a name, so under a Japanese locale
  // the IPA fonts are listed as "IPA Pゴシック" and not as "IPAPGothic": both spellings are here.
  static const char* const kFaces[] = {
      "ＭＳ Ｐゴシック", "MS PGothic",      "IPA Pゴシック",    "IPAPGothic",
      "IPAゴシック",     "IPAGothic",       "Noto Sans CJK JP", "VL Pゴシック",
      "VL PGothic",      "Takao Pゴシック", "TakaoPGothic",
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

void FitCaption(wxWindow* control, int width, int limit) {
  // What the control draws around its caption (an indicator, padding, a frame) is what the
  // toolkit's natural width has beyond the caption's own width in the control's font.
  const wxString caption = control->GetLabel();
  const int frame = std::max(0, NaturalWidth(control) - control->GetTextExtent(caption).x);
  const int needed = frame + control->GetTextExtent(caption).x;
  if (needed <= width) return;
  limit = std::max(limit, width);
  const int height = control->GetSize().y;
  if (needed <= limit) {
    control->SetSize(needed, height);
    return;
  }
  control->SetSize(limit, height);
  // Half a point at a time, down to a size that is still legible.
  constexpr double kStep = 0.5;
  constexpr double kSmallest = 6.0;
  wxFont font = control->GetFont();
  while (frame + control->GetTextExtent(caption).x > limit &&
         font.GetFractionalPointSize() - kStep >= kSmallest) {
    font.SetFractionalPointSize(font.GetFractionalPointSize() - kStep);
    control->SetFont(font);
  }
}

}  // namespace tolven::gui
