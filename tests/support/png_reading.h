// An 8-bit RGB PNG decoded by libpng's own reader, for tests that compare pictures (include it
// where the test links libpng).
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolven::testing {

struct Png {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// The picture at path; width 0 when it is none.
inline Png ReadPng(const std::string& path) {
  Png png;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  image.format = PNG_FORMAT_RGB;
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) return {};
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  return png;
}

}  // namespace tolven::testing
