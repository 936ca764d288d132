// libzip, loaded with dlopen when the first ZIP is opened rather than linked: an XML input or a
// mesh output from tiles then starts without it. The function types come from zip.h itself.
#pragma once

#include <zip.h>

#include <string>

namespace tolven::fgd {

// The functions of libzip this program calls.
#define TOLVEN_ZIP_FUNCTIONS(X) \
  X(zip_discard)                \
  X(zip_error_fini)             \
  X(zip_error_init)             \
  X(zip_error_init_with_code)   \
  X(zip_error_strerror)         \
  X(zip_fclose)                 \
  X(zip_file_get_error)         \
  X(zip_fopen_index)            \
  X(zip_fread)                  \
  X(zip_get_error)              \
  X(zip_get_num_entries)        \
  X(zip_open)                   \
  X(zip_open_from_source)       \
  X(zip_source_buffer_create)   \
  X(zip_source_free)            \
  X(zip_stat_index)

struct ZipLibrary {
#define TOLVEN_ZIP_POINTER(name) decltype(&::name) name = nullptr;
  TOLVEN_ZIP_FUNCTIONS(TOLVEN_ZIP_POINTER)
#undef TOLVEN_ZIP_POINTER
};

// libzip's functions, loaded on the first call (from any thread) and kept. Null with *error (one
// line: what needs libzip, its package and the loader's reason) when they cannot be loaded.
const ZipLibrary* LoadZip(std::string* error);

}  // namespace tolven::fgd
