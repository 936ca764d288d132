// The program `tolven`: the main dialog on wxWidgets.
#include "gui/elevation_app.h"

wxIMPLEMENT_APP(tolven::gui::CElevationApp);
