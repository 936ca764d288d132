#include "dxf/dxf_lines.h"

namespace tolven::dxf {

namespace {

// Bytes below 0x20 and DEL. No byte of a cp932 double-byte character is one of them (lead bytes
// are 0x81 and up, trail bytes 0x40 and up, never 0x7F), so they can be replaced one by one.
bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

bool LayerNameHasLineBreaks(std::string_view name) {
  return name.find_first_of("\r\n") != std::string_view::npos;
}

bool LayerNameHasControlBytes(std::string_view name) {
  for (const char c : name) {
    if (IsControlByte(c)) return true;
  }
  return false;
}

std::string LayerLine(std::string_view name) {
  std::string line(name);
  for (char& c : line) {
    if (IsControlByte(c)) c = ' ';
  }
  line += kLineEnd;
  return line;
}

}  // namespace tolven::dxf
