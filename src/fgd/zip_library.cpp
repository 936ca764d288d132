#include "fgd/zip_library.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/shared_library.h"
#include "text/message_pattern.h"

namespace tolven::fgd {
namespace {

bool BindZip(const platform::SharedLibrary& library, ZipLibrary& functions, std::string* error) {
#define TOLVEN_BIND(name) &&library.Bind(#name, &functions.name, error)
  return true TOLVEN_ZIP_FUNCTIONS(TOLVEN_BIND);
#undef TOLVEN_BIND
}

}  // namespace

const ZipLibrary* LoadZip(std::string* error) {
  // The message is one pattern, so that the command line can show it in the user's language.
  static const std::string prefix =
      FillHoles(N_("reading ZIP archives needs libzip (%s), which cannot be loaded"),
                std::array<std::string_view, 1>{TOLVEN_ZIP_PACKAGE}) +
      ": ";
  return platform::LoadOnce<ZipLibrary, BindZip>(TOLVEN_ZIP_SONAME, prefix.c_str(), error);
}

}  // namespace tolven::fgd
