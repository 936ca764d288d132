#include "dxf/dxf_lines.h"

namespace tolven::dxf {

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
