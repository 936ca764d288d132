/*
 * Fills the table of PROJ function pointers by symbol name from the shared library that LoadProj
 * opens.
 */
#include "geo/proj_library.h"

#include "platform/shared_library.h"

namespace tolven::geo {
namespace {

bool BindProj(const platform::SharedLibrary& library, ProjLibrary& functions, std::string* error) {
// Each entry adds one && term after the leading true, so the first failed Bind skips the rest.
#define TOLVEN_BIND(name) &&library.Bind(#name, &functions.name, error)
  return true TOLVEN_PROJ_FUNCTIONS(TOLVEN_BIND);
#undef TOLVEN_BIND
}

}  // namespace

const ProjLibrary* LoadProj(std::string* error) {
  return platform::LoadOnce<ProjLibrary, BindProj>(TOLVEN_PROJ_SONAME, "", error);
}

const char* ProjSoname() { return TOLVEN_PROJ_SONAME; }
const char* ProjPackage() { return TOLVEN_PROJ_PACKAGE; }

}  // namespace tolven::geo
