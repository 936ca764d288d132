#include "dxf/dxf_lines.h"

#include "text/cp932_lead_byte.h"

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

std::string LayerName(std::string_view name, LayerNameRule rule) {
  const bool table_entry = rule == LayerNameRule::kTableEntry;
  std::string result;
  result.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // A double-byte character stays whole: its trail byte may look like '\\' or '|'.
    if (IsCp932LeadByte(byte) && i + 1 < name.size() &&
        IsCp932TrailByte(static_cast<unsigned char>(name[i + 1]))) {
      result += name[i];
      result += name[++i];
      continue;
    }
    if (!table_entry) {
      result += IsControlByte(name[i]) ? ' ' : name[i];
      continue;
    }
    const bool forbidden =
        byte < 0x20 || std::string_view("<>/\\\":;?*|=`").find(name[i]) != std::string_view::npos;
    result += forbidden ? '_' : name[i];
  }
  if (table_entry && result.empty()) return "0";
  return result;
}

std::string LayerLine(std::string_view name) {
  std::string line = LayerName(name, LayerNameRule::kAsItStands);
  line += kLineEnd;
  return line;
}

}  // namespace tolven::dxf
