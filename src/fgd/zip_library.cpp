#include "fgd/zip_library.h"

#include "platform/shared_library.h"

namespace tolven::fgd {
namespace {

bool BindZip(const platform::SharedLibrary& library, ZipLibrary& functions, std::string* error) {
#define TOLVEN_BIND(name) &&library.Bind(#name, &functions.name, error)
  return true TOLVEN_ZIP_FUNCTIONS(TOLVEN_BIND);
#undef TOLVEN_BIND
}

}  // namespace

const ZipLibrary* LoadZip(std::string* error) {
  return platform::LoadOnce<ZipLibrary, BindZip>(
      TOLVEN_ZIP_SONAME,
      "reading ZIP archives needs libzip (" TOLVEN_ZIP_PACKAGE "), which cannot be loaded: ",
      error);
}

}  // namespace tolven::fgd
