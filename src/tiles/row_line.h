// RowLine: one data line across a tile row, and the five-byte elevation fields of lines.
#pragma once

#include <string>
#include <string_view>

namespace tolven {

inline constexpr std::size_t kDataLinesPerTile = 200;
inline constexpr std::size_t kValuesPerLine = 200;
inline constexpr std::size_t kFieldWidth = 5;
inline constexpr std::size_t kDataLinePrefix = 9;  // mesh code and line number, not interpreted
inline constexpr std::size_t kRowLineBytesPerTile = kValuesPerLine * kFieldWidth;  // 1000
// The field of a sea point: exactly these five bytes (the outputs give it the sea value).
inline constexpr std::string_view kSeaField = "-9999";

// The five bytes of text from byte position; fewer (possibly none) where the text ends sooner.
inline std::string_view FieldAt(std::string_view text, std::size_t position) {
  if (position >= text.size()) return {};
  return text.substr(position, kFieldWidth);
}

// Field k (0 to 199) of a tile data line read in place, at byte 9 + 5k.
inline std::string_view DataLineField(std::string_view data_line, std::size_t k) {
  return FieldAt(data_line, kDataLinePrefix + kFieldWidth * k);
}

// Value k of a RowLine, at byte 5k.
inline std::string_view RowLineValue(std::string_view row_line, std::size_t k) {
  return FieldAt(row_line, kFieldWidth * k);
}

// Appends a tile's data line to a RowLine: its rightmost 1000 bytes, or all of it when shorter.
inline void AppendToRowLine(std::string& row_line, std::string_view data_line) {
  if (data_line.size() > kRowLineBytesPerTile) {
    data_line = data_line.substr(data_line.size() - kRowLineBytesPerTile);
  }
  row_line.append(data_line);
}

}  // namespace tolven
