#include "fgd/zip_library.h"

#include "platform/shared_library.h"

namespace tolven::fgd {
namespace {

struct Loaded {
  ZipLibrary functions;
  std::string error;  // empty when loaded
};

Loaded LoadOnce() {
  Loaded loaded;
  platform::SharedLibrary library;
  bool bound = library.Load(TOLVEN_ZIP_SONAME, &loaded.error);
#define TOLVEN_ZIP_BIND(name) \
  bound = bound && library.Bind(#name, &loaded.functions.name, &loaded.error);
  TOLVEN_ZIP_FUNCTIONS(TOLVEN_ZIP_BIND)
#undef TOLVEN_ZIP_BIND
  if (!bound) {
    loaded.error = "reading ZIP archives needs libzip (" TOLVEN_ZIP_PACKAGE
                   "), which cannot be loaded: " +
                   loaded.error;
  }
  return loaded;
}

}  // namespace

const ZipLibrary* LoadZip(std::string* error) {
  static const Loaded loaded = LoadOnce();  // once, whichever thread comes first
  if (!loaded.error.empty()) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace tolven::fgd
