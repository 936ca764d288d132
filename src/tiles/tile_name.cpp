#include "tiles/tile_name.h"

#include <algorithm>

namespace tolven {
namespace {

// Compares characters [first, first + count) of both names as text, in unsigned byte order.
int CompareCharacters(const TileName& a, const TileName& b, std::size_t first, std::size_t count) {
  for (std::size_t i = first; i < first + count; ++i) {
    if (a.byte(i) != b.byte(i)) return a.byte(i) < b.byte(i) ? -1 : 1;
    if (a.byte(i) == 0) return 0;  // both names end here
  }
  return 0;
}

}  // namespace

TileName TileName::FromPath(std::string_view path) {
  TileName name;
  const std::string_view tail =
      path.size() > kTileNameLength ? path.substr(path.size() - kTileNameLength) : path;
  std::copy(tail.begin(), tail.end(), name.slot_.begin());
  return name;
}

int CompareTileNames(const TileName& a, const TileName& b) {
  if (int order = CompareCharacters(a, b, 0, 2)) return -order;  // north first
  if (int order = CompareCharacters(a, b, 4, 1)) return -order;
  if (int order = CompareCharacters(a, b, 2, 2)) return order;  // then west first
  if (int order = CompareCharacters(a, b, 5, 1)) return order;
  return 0;
}

bool InSameTileRow(const TileName& a, const TileName& b) {
  return CompareCharacters(a, b, 0, 2) == 0 && CompareCharacters(a, b, 4, 1) == 0;
}

}  // namespace tolven
