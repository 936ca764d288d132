/*
 * Assembles tile files as text in fixed columns, where padding and field widths alone decide where
 * each value stands.
 */
#include "support/tile_fixture.h"

#include <cstdio>

namespace tolven::testing {

std::string TileHeaderLine(std::string_view mesh_code, std::string_view map_name) {
  std::string header(std::string(mesh_code) + "  50m-mesh");
  // resize cuts as well as pads, so the name starts at byte 58 whatever the length of the code.
  header.resize(58, ' ');
  std::string name(map_name);
  name.resize(20, ' ');
  header += name;
  header += "  200  200";
  return header;
}

std::string TileFileBytes(std::string_view mesh_code, std::string_view map_name,
                          const FieldFunction& field, std::string_view line_end) {
  std::string bytes = TileHeaderLine(mesh_code, map_name);
  bytes += line_end;
  for (int line = 0; line < 200; ++line) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%.6s%03d", std::string(mesh_code).c_str(), line);
    bytes += prefix;
    for (int k = 0; k < 200; ++k) bytes += field(line, k);
    bytes += line_end;
  }
  return bytes;
}

std::string ElevationField(int metres) {
  char text[16];
  // The width is a minimum, so only -999 to 9999 metres keep to five bytes; 10000 would give six.
  std::snprintf(text, sizeof text, "%5d", metres * 10);
  return text;
}

}  // namespace tolven::testing
