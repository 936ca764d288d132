// libzip linked into the program (the Windows build, which has no system libzip to load): the
// table holds its functions' own addresses and is always there.
#include "fgd/zip_library.h"

namespace tolven::fgd {

const ZipLibrary* LoadZip(std::string* /*error*/) {
#define TOLVEN_ADDRESS(name) &::name,
  static const ZipLibrary functions = {TOLVEN_ZIP_FUNCTIONS(TOLVEN_ADDRESS)};
#undef TOLVEN_ADDRESS
  return &functions;
}

}  // namespace tolven::fgd
