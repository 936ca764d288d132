// libpng, loaded with dlopen when the first picture is written rather than linked: every other
// run of tolven-convert then starts without it (and zlib). The function types come from png.h
// itself.
#pragma once

#include <png.h>

#include <string>

namespace tolven::preview {

// The functions of libpng this program calls.
#define TOLVEN_PNG_FUNCTIONS(X) \
  X(png_create_info_struct)     \
  X(png_create_write_struct)    \
  X(png_destroy_write_struct)   \
  X(png_error)                  \
  X(png_get_error_ptr)          \
  X(png_get_io_ptr)             \
  X(png_longjmp)                \
  X(png_set_IHDR)               \
  X(png_set_compression_level)  \
  X(png_set_filter)             \
  X(png_set_longjmp_fn)         \
  X(png_set_write_fn)           \
  X(png_write_end)              \
  X(png_write_image)            \
  X(png_write_info)

struct PngLibrary {
#define TOLVEN_PNG_POINTER(name) decltype(&::name) name = nullptr;
  TOLVEN_PNG_FUNCTIONS(TOLVEN_PNG_POINTER)
#undef TOLVEN_PNG_POINTER
};

// libpng's functions, loaded on the first call (from any thread) and kept. Null with *error (one
// line: what needs libpng, its package and the loader's reason) when they cannot be loaded.
const PngLibrary* LoadPng(std::string* error);

}  // namespace tolven::preview
