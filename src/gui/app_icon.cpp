#include "gui/app_icon.h"

#include <wx/icon.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolven::gui {
namespace {

struct Rgb {
  unsigned char r, g, b;
};

// The 16-colour palette the picture keeps to.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{0, 128, 0};
constexpr Rgb kOlive{128, 128, 0};
constexpr Rgb kNavy{0, 0, 128};
constexpr Rgb kTeal{0, 128, 128};
constexpr Rgb kGray{128, 128, 128};
constexpr Rgb kSilver{192, 192, 192};
constexpr Rgb kLime{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kAqua{0, 255, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kWhite{255, 255, 255};

// The ridge: height above the bottom edge, as a fraction of the picture, at fraction u across.
double RidgeHeight(double u) {
  const double main_peak = 0.78 * std::exp(-std::pow((u - 0.40) / 0.20, 2));
  const double side_peak = 0.52 * std::exp(-std::pow((u - 0.80) / 0.15, 2));
  const double foothills = 0.22 + 0.04 * std::sin(u * 19.0);
  return std::max({main_peak, side_peak, foothills});
}

Rgb PixelColour(int x, int y, int size) {
  const int last = size - 1;
  if (x == 0 || y == 0 || x == last || y == last) return kGray;  // frame
  const double u = (x + 0.5) / size;
  const double height = (size - y - 0.5) / size;  // height of this pixel above the bottom
  const double ridge = RidgeHeight(u);
  const double sea_level = 0.16;
  if (height > ridge) {
    const double du = u - 0.80;
    const double dv = height - 0.80;
    return du * du + dv * dv < 0.011 ? kYellow : kAqua;  // sky with a sun in the north-east
  }
  if (height < sea_level && u > 0.58) return (x + y) % 4 == 0 ? kBlue : kNavy;  // sea in the east
  if (ridge - height < 1.2 / size && height > 0.30) return kBlack;  // the ridge line itself
  if (height > 0.62) return kWhite;                                 // snow
  if (height > 0.48) return kSilver;                                // rock
  // Contour lines every tenth of the height; the lower slopes greener.
  const int levels = size >= 32 ? 10 : 5;
  const double band = height * levels;
  if (band - std::floor(band) < (size >= 32 ? 0.16 : 0.0)) return kTeal;
  if (height > 0.36) return kOlive;
  return height > 0.24 ? kGreen : kLime;
}

}  // namespace

wxImage AppIconImage(int size) {
  wxImage image(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Rgb colour = PixelColour(x, y, size);
      image.SetRGB(x, y, colour.r, colour.g, colour.b);
    }
  }
  return image;
}

wxBitmap AppIconBitmap(int size) { return wxBitmap(AppIconImage(size)); }

std::string AppIconSvg(int size) {
  std::string svg;
  char line[160];
  std::snprintf(line, sizeof line,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                "viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n",
                size, size, size, size);
  svg += line;
  svg += "<title>TOLVEN</title>\n";
  // One rectangle per run of equal pixels along a row keeps the file small.
  for (int y = 0; y < size; ++y) {
    int x = 0;
    while (x < size) {
      const Rgb colour = PixelColour(x, y, size);
      int end = x + 1;
      while (end < size) {
        const Rgb next = PixelColour(end, y, size);
        if (next.r != colour.r || next.g != colour.g || next.b != colour.b) break;
        ++end;
      }
      std::snprintf(line, sizeof line,
                    "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%02x%02x%02x\"/>\n",
                    x, y, end - x, colour.r, colour.g, colour.b);
      svg += line;
      x = end;
    }
  }
  svg += "</svg>\n";
  return svg;
}

wxIconBundle AppIcons() {
  wxIconBundle icons;
  for (const int size : {32, 16}) {
    wxIcon icon;
    icon.CopyFromBitmap(AppIconBitmap(size));
    icons.AddIcon(icon);
  }
  return icons;
}

}  // namespace tolven::gui
