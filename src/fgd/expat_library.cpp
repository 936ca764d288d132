#include "fgd/expat_library.h"

#include "platform/shared_library.h"

namespace tolven::fgd {
namespace {

bool BindExpat(const platform::SharedLibrary& library, ExpatLibrary& functions,
               std::string* error) {
#define TOLVEN_BIND(name) &&library.Bind(#name, &functions.name, error)
  return true TOLVEN_EXPAT_FUNCTIONS(TOLVEN_BIND);
#undef TOLVEN_BIND
}

}  // namespace

const ExpatLibrary* LoadExpat(std::string* error) {
  return platform::LoadOnce<ExpatLibrary, BindExpat>(
      TOLVEN_EXPAT_SONAME,
      "reading FGD DEM XML needs expat (" TOLVEN_EXPAT_PACKAGE "), which cannot be loaded: ",
      error);
}

}  // namespace tolven::fgd
