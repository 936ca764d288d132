// DialogUnits: positions and sizes given in dialog units, turned into pixels by the dialog font.
//
// A horizontal dialog unit is a quarter of the font's average character width (measured over
// "A".."Z" and "a".."z"), a vertical one an eighth of its character height, so a layout keeps its
// proportions whatever font and screen resolution it meets.
#pragma once

#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

namespace tolven::gui {

class DialogUnits {
 public:
  DialogUnits(int base_x, int base_y) : base_x_(base_x), base_y_(base_y) {}
  // Measures font as window would draw it.
  static DialogUnits ForFont(const wxWindow& window, const wxFont& font);

  int base_x() const { return base_x_; }
  int base_y() const { return base_y_; }

  int X(int units) const { return Scale(units, base_x_, 4); }
  int Y(int units) const { return Scale(units, base_y_, 8); }
  wxPoint Point(int x, int y) const { return {X(x), Y(y)}; }
  wxSize Size(int w, int h) const { return {X(w), Y(h)}; }
  wxRect Rect(int x, int y, int w, int h) const { return {Point(x, y), Size(w, h)}; }

 private:
  // units * base / divisor, rounded to the nearest pixel.
  static int Scale(int units, int base, int divisor) {
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor
                                         : -((-product + half) / divisor));
  }

  int base_x_;
  int base_y_;
};

// The dialogs' font: a Japanese UI font at 9 points, the first one installed of a short list.
wxFont DialogFont();

// Makes the control's caption fit into its box, width pixels wide: dialog units follow the
// font's Latin letters, and a Japanese caption, or the toolkit's own parts of a control (GTK's
// radio indicator is wider than the classic one), can need more. The control may widen up to
// limit pixels (where the template leaves room, as inside a group box); beyond that it alone
// gets a smaller font (never below 6 points). Its place stays that of the template, and the
// window keeps the size its dialog units give.
void FitCaption(wxWindow* control, int width, int limit = 0);

}  // namespace tolven::gui
