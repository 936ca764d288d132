// expat linked into the program (the Windows build, which has no system expat to load): the
// table holds its functions' own addresses and is always there.
#include "fgd/expat_library.h"

namespace tolven::fgd {

const ExpatLibrary* LoadExpat(std::string* /*error*/) {
#define TOLVEN_ADDRESS(name) &::name,
  static const ExpatLibrary functions = {TOLVEN_EXPAT_FUNCTIONS(TOLVEN_ADDRESS)};
#undef TOLVEN_ADDRESS
  return &functions;
}

}  // namespace tolven::fgd
