// Builds tile file contents for tests: a header with a map name and 200 data lines of fields.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tolven::testing {

// The field text of data line `line`, value k (five bytes, right-aligned like real tiles).
using FieldFunction = std::function<std::string(int line, int k)>;

// A header line of 78+ bytes whose bytes 58..77 hold map_name (padded with spaces to 20 bytes).
std::string TileHeaderLine(std::string_view mesh_code, std::string_view map_name);

// A whole tile file: header, then 200 data lines of a 9-byte prefix and 200 fields, each line
// ended by line_end ("\r\n" by default).
std::string TileFileBytes(std::string_view mesh_code, std::string_view map_name,
                          const FieldFunction& field, std::string_view line_end = "\r\n");

// A field for an elevation in whole metres: the 0.1 m value right-aligned in five bytes
// (12 m gives "  120", which reads back as 12 m).
std::string ElevationField(int metres);

}  // namespace tolven::testing
