#include "fgd/expat_library.h"

#include "platform/shared_library.h"

namespace tolven::fgd {
namespace {

struct Loaded {
  ExpatLibrary functions;
  std::string error;  // empty when loaded
};

Loaded LoadOnce() {
  Loaded loaded;
  platform::SharedLibrary library;
  bool bound = library.Load(TOLVEN_EXPAT_SONAME, &loaded.error);
#define TOLVEN_EXPAT_BIND(name) \
  bound = bound && library.Bind(#name, &loaded.functions.name, &loaded.error);
  TOLVEN_EXPAT_FUNCTIONS(TOLVEN_EXPAT_BIND)
#undef TOLVEN_EXPAT_BIND
  if (!bound) {
    loaded.error = "reading FGD DEM XML needs expat (" TOLVEN_EXPAT_PACKAGE
                   "), which cannot be loaded: " +
                   loaded.error;
  }
  return loaded;
}

}  // namespace

const ExpatLibrary* LoadExpat(std::string* error) {
  static const Loaded loaded = LoadOnce();  // once, whichever thread comes first
  if (!loaded.error.empty()) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace tolven::fgd
