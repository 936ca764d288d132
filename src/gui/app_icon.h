// The application icon: a small terrain picture (sky and sun, a snow-capped ridge with contour
// lines, a strip of sea), drawn in 16 colours at 32 x 32 and 16 x 16.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

#include <string>

namespace tolven::gui {

// The picture at size x size pixels (32 or 16; other sizes are drawn alike).
wxImage AppIconImage(int size);
wxBitmap AppIconBitmap(int size);
// The same picture as an SVG document of size x size unit squares (for the desktop's icon theme).
std::string AppIconSvg(int size);
// Both sizes, for a window's big and small icon.
wxIconBundle AppIcons();

}  // namespace tolven::gui
