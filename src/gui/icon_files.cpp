// tolven-icon-files: writes the application icon for the desktop's icon theme, from the same
// drawing as the window icon: tolven-16.png, tolven-32.png, tolven-48.png and tolven.svg in the
// given folder. Runs without a display.
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <string>

#include "gui/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolven-icon-files FOLDER\n");
    return 2;
  }
  const wxInitializer initializer;
  if (!initializer.IsOk()) {
    std::fprintf(stderr, "tolven-icon-files: the toolkit does not start\n");
    return 1;
  }
  wxImage::AddHandler(new wxPNGHandler);
  const std::string folder = argv[1];
  for (const int size : {16, 32, 48}) {
    const std::string path = folder + "/tolven-" + std::to_string(size) + ".png";
    if (!tolven::gui::AppIconImage(size).SaveFile(path, wxBITMAP_TYPE_PNG)) {
      std::fprintf(stderr, "tolven-icon-files: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  // The vector form is the 32-pixel design, the size the picture was drawn for.
  const std::string path = folder + "/tolven.svg";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const std::string svg = tolven::gui::AppIconSvg(32);
  if (file == nullptr || std::fwrite(svg.data(), 1, svg.size(), file) != svg.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "tolven-icon-files: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
