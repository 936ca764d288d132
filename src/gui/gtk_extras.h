// GTK settings that wxWidgets does not reach: the natural width GTK gives a control with its
// actual font, the window manager's decorations, and scroll bars that stay visible. Without GTK
// (or when its functions cannot be found) each falls back to what the toolkit offers or does
// nothing.
#pragma once

class wxWindow;

namespace tolven::gui {

// The width the control needs to show its whole caption, measured by the toolkit with the font
// it actually draws in (GTK's natural width; elsewhere the control's best size).
int NaturalWidth(wxWindow* control);

// Asks the window manager for a title bar and border only: no close, minimise or maximise
// buttons and no window menu, as for a dialog without a system menu. Managers that honour the
// Motif hints (Openbox, Metacity, Mutter, KWin, Xfwm) follow it.
void RequestCaptionOnly(wxWindow* top_level);

// Makes every scrolled area inside window show its scroll bars whenever there is something to
// scroll, instead of GTK's overlay bars that appear only under the pointer.
void ShowScrollBarsAlways(wxWindow* window);

}  // namespace tolven::gui
