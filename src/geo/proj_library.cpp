#include "geo/proj_library.h"

#include "platform/shared_library.h"

namespace tolven::geo {
namespace {

struct Loaded {
  ProjLibrary functions;
  std::string error;  // empty when loaded
};

Loaded LoadOnce() {
  Loaded loaded;
  platform::SharedLibrary library;
  if (!library.Load(TOLVEN_PROJ_SONAME, &loaded.error)) return loaded;
#define TOLVEN_PROJ_BIND(name) \
  if (!library.Bind(#name, &loaded.functions.name, &loaded.error)) return loaded;
  TOLVEN_PROJ_FUNCTIONS(TOLVEN_PROJ_BIND)
#undef TOLVEN_PROJ_BIND
  return loaded;
}

}  // namespace

const ProjLibrary* LoadProj(std::string* error) {
  static const Loaded loaded = LoadOnce();  // once, whichever thread comes first
  if (!loaded.error.empty()) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

const char* ProjSoname() { return TOLVEN_PROJ_SONAME; }
const char* ProjPackage() { return TOLVEN_PROJ_PACKAGE; }

}  // namespace tolven::geo
