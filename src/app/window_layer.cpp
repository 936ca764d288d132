#include "app/window_layer.h"

#include "text/cp932_lead_byte.h"

namespace tolven {
namespace {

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
    if (IsCp932LeadByte(b) && i + 1 < prefix.size()) {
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

SurfaceType SurfaceTypeOfRadio(int index) {
  return index == 0 ? SurfaceType::kFaces : SurfaceType::kBezierMesh;
}

Density DensityOfRadio(int index) {
  if (index == 0) return Density::kEveryPoint;
  if (index == 1) return Density::kEverySecond;
  return Density::kEveryFourth;
}

int RadioOf(SurfaceType type) { return type == SurfaceType::kFaces ? 0 : 1; }

int RadioOf(Density density) { return static_cast<int>(density); }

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
