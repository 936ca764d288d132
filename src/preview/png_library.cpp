#include "preview/png_library.h"

#include "platform/shared_library.h"

namespace tolven::preview {
namespace {

bool BindPng(const platform::SharedLibrary& library, PngLibrary& functions, std::string* error) {
#define TOLVEN_BIND(name) &&library.Bind(#name, &functions.name, error)
  return true TOLVEN_PNG_FUNCTIONS(TOLVEN_BIND);
#undef TOLVEN_BIND
}

}  // namespace

const PngLibrary* LoadPng(std::string* error) {
  return platform::LoadOnce<PngLibrary, BindPng>(
      TOLVEN_PNG_SONAME,
      "writing the preview PNG needs libpng (" TOLVEN_PNG_PACKAGE "), which cannot be loaded: ",
      error);
}

}  // namespace tolven::preview
