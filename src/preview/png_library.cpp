#include "preview/png_library.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/shared_library.h"
#include "text/message_pattern.h"

namespace tolven::preview {
namespace {

bool BindPng(const platform::SharedLibrary& library, PngLibrary& functions, std::string* error) {
#define TOLVEN_BIND(name) &&library.Bind(#name, &functions.name, error)
  return true TOLVEN_PNG_FUNCTIONS(TOLVEN_BIND);
#undef TOLVEN_BIND
}

}  // namespace

const PngLibrary* LoadPng(std::string* error) {
  // The message is one pattern, so that the command line can show it in the user's language.
  static const std::string prefix =
      FillHoles(N_("writing the preview PNG needs libpng (%s), which cannot be loaded"),
                std::array<std::string_view, 1>{TOLVEN_PNG_PACKAGE}) +
      ": ";
  return platform::LoadOnce<PngLibrary, BindPng>(TOLVEN_PNG_SONAME, prefix.c_str(), error);
}

}  // namespace tolven::preview
