#include "app/window_layer.h"

namespace tolven {
namespace {

bool IsLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0; }

unsigned char FoldAscii(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Whether entry begins with prefix, ignoring the case of ASCII letters. The texts are walked a
// cp932 character at a time, so the trail byte of a double-byte character (which may look like
// an ASCII letter) is compared exactly, never folded.
bool BeginsWithIgnoringCase(std::string_view entry, std::string_view prefix) {
  if (prefix.size() > entry.size()) return false;
  std::size_t i = 0;
  while (i < prefix.size()) {
    const auto a = static_cast<unsigned char>(entry[i]);
    const auto b = static_cast<unsigned char>(prefix[i]);
    if (IsLeadByte(b) && i + 1 < prefix.size()) {
      if (a != b || entry[i + 1] != prefix[i + 1]) return false;
      i += 2;
    } else {
      if (FoldAscii(a) != FoldAscii(b)) return false;
      i += 1;
    }
  }
  return true;
}

}  // namespace

const std::vector<std::string>& RatioComboEntries() {
  static const std::vector<std::string> entries = [] {
    std::vector<std::string> list;
    for (int ratio = 100; ratio <= 200; ratio += 5) list.push_back(std::to_string(ratio));
    return list;
  }();
  return entries;
}

std::string ComboSelectionFor(const std::vector<std::string>& entries, std::string_view text) {
  for (const std::string& entry : entries) {
    if (BeginsWithIgnoringCase(entry, text)) return entry;
  }
  return std::string(text);
}

}  // namespace tolven
