#include "fgd/expat_library.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/shared_library.h"
#include "text/message_pattern.h"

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
  // The message is one pattern, so that the command line can show it in the user's language.
  static const std::string prefix =
      FillHoles(N_("reading FGD DEM XML needs expat (%s), which cannot be loaded"),
                std::array<std::string_view, 1>{TOLVEN_EXPAT_PACKAGE}) +
      ": ";
  return platform::LoadOnce<ExpatLibrary, BindExpat>(TOLVEN_EXPAT_SONAME, prefix.c_str(), error);
}

}  // namespace tolven::fgd
