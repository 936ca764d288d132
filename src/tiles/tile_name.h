// TileName: the last ten bytes of a tile file's path (mesh code and extension), and grid ordering.
#pragma once

#include <array>
#include <string_view>

namespace tolven {

inline constexpr std::size_t kTileNameLength = 10;

class TileName {
 public:
  TileName() = default;
  // The last ten bytes of path, or the whole path when it is shorter.
  static TileName FromPath(std::string_view path);

  std::string_view view() const { return std::string_view(slot_.data()); }
  const char* c_str() const { return slot_.data(); }
  // Byte i of the zero-terminated slot (0 past the name's end).
  unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(slot_[i]); }

  bool operator==(const TileName& other) const { return slot_ == other.slot_; }

 private:
  std::array<char, kTileNameLength + 1> slot_{};  // zero-terminated, zero-padded
};

// The sort comparator of grid order: negative when a comes before b, 0 when equal, positive when
// after. Characters 0-1 and then 4 decide descending (north first), then 2-3 and 5 ascending
// (west first); the extension is not compared.
int CompareTileNames(const TileName& a, const TileName& b);

// Whether a and b lie in the same tile row: characters 0, 1 and 4 are equal.
bool InSameTileRow(const TileName& a, const TileName& b);

}  // namespace tolven
