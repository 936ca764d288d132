// Compact control styling: the dialogs are laid out in dialog units for controls as tight as the
// classic Windows ones, while GTK's default theme pads every control generously. This narrows the
// padding (buttons, entries, the combo, radio buttons) and gives the progress bar its full height.
#pragma once

#include "gui/dialog_units.h"

namespace tolven::gui {

// Installs the styling for the whole screen, once; later calls do nothing. Without GTK (or when
// its functions cannot be found) it does nothing and the toolkit's defaults stay.
void ApplyCompactStyle(const DialogUnits& units);

}  // namespace tolven::gui
