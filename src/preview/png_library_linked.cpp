// libpng linked into the program (the Windows build, which has no system libpng to load): the
// table holds its functions' own addresses and is always there.
#include "preview/png_library.h"

namespace tolven::preview {

const PngLibrary* LoadPng(std::string* /*error*/) {
  static const PngLibrary linked = [] {
    PngLibrary functions;
#define TOLVEN_LINK(name) functions.name = &::name;
    TOLVEN_PNG_FUNCTIONS(TOLVEN_LINK)
#undef TOLVEN_LINK
    return functions;
  }();
  return &linked;
}

}  // namespace tolven::preview
