#include "dxf/dxf_lines.h"

#include <cstdio>

namespace tolven::dxf {

std::string GroupCodeLine(int code) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%3d\r\n", code);
  return std::string(text, static_cast<std::size_t>(length));
}

bool LayerNameHasLineBreaks(std::string_view name) {
  return name.find_first_of("\r\n") != std::string_view::npos;
}

std::string LayerLine(std::string_view name) {
  std::string line(name);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  line += kLineEnd;
  return line;
}

}  // namespace tolven::dxf
