#include "preview/png_writer.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include "preview/png_library.h"

namespace tolven::preview {
namespace {

struct WriteState {
  const PngLibrary* png;
  OutputSink* sink;
  bool sink_failed;
  char message[200];
};

// The library, loaded already (WritePng loads it before libpng can call back).
const PngLibrary* Loaded() {
  std::string unused;
  return LoadPng(&unused);
}

void OnWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* state = static_cast<WriteState*>(Loaded()->png_get_io_ptr(png));
  if (!state->sink->Write(reinterpret_cast<const char*>(data), size)) {
    state->sink_failed = true;
    state->png->png_error(png, "write failed");
  }
}

void OnFlush(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(Loaded()->png_get_error_ptr(png));
  std::strncpy(state->message, message, sizeof state->message - 1);
  state->message[sizeof state->message - 1] = '\0';
  state->png->png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The libpng calls, apart from anything with a destructor: libpng reports errors by longjmp.
bool WriteRows(WriteState* state, int width, int height, png_bytep* rows) {
  const PngLibrary& lib = *state->png;
  png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, state, OnError, OnWarning);
  if (png == nullptr) {
    std::strcpy(state->message, "libpng could not start");
    return false;
  }
  png_infop info = lib.png_create_info_struct(png);
  if (info == nullptr) {
    lib.png_destroy_write_struct(&png, nullptr);
    std::strcpy(state->message, "libpng could not start");
    return false;
  }
  // png_jmpbuf, through the loaded library.
  if (setjmp(*lib.png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) {
    lib.png_destroy_write_struct(&png, &info);
    return false;
  }
  lib.png_set_write_fn(png, state, OnWrite, OnFlush);
  lib.png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                   PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
  // Fast compression: one filter (each byte less its left neighbour's, which suits shaded relief)
  // instead of trying five on every row, and zlib's fastest level; a million pixels then take
  // about 15 ms, and the file is about a tenth larger than at the default settings.
  lib.png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  lib.png_set_compression_level(png, 1);
  lib.png_write_info(png, info);
  lib.png_write_image(png, rows);
  lib.png_write_end(png, info);
  lib.png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const PreviewImage& image, OutputSink& sink, std::string* error) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(
        image.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 3);
  }
  const PngLibrary* png = LoadPng(error);
  if (png == nullptr) return false;
  WriteState state{png, &sink, false, {}};
  if (WriteRows(&state, image.width, image.height, rows.data())) return true;
  if (!state.sink_failed) *error = std::string("PNG: ") + state.message;
  return false;
}

}  // namespace tolven::preview
