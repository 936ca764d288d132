#include "dxf/value_texts.h"

#include <cstring>

#include "dxf/dxf_lines.h"
#include "dxf/fixed_format.h"
#include "options/conversion_options.h"
#include "tiles/row_line.h"

namespace tolven::dxf {

std::string RealLine(double value) {
  char text[kMaxFixed6Length + 2];
  std::size_t length = FormatFixed6(value, text);
  text[length++] = '\r';
  text[length++] = '\n';
  return std::string(text, length);
}

void BuildColumnXLines(int points, int spacing, double ratio, TextTable& table) {
  table.Clear();
  double east = 0.0;
  for (int j = 0; j < points; ++j) {
    table.Add(RealLine(WrittenX(east)));
    east = spacing * ratio + east;
  }
}

ElevationLineCache::ElevationLineCache() : entries_(std::size_t{1} << kIndexBits) {}

std::string_view ElevationLineCache::Line(std::string_view converted_text) {
  // The key packs the (at most four) bytes and the length, with a bit that marks it as used.
  std::uint64_t key = (std::uint64_t{1} << 40) | (std::uint64_t{converted_text.size()} << 32);
  std::uint32_t packed = 0;
  if (!converted_text.empty()) {
    std::memcpy(&packed, converted_text.data(), converted_text.size() < 4 ? converted_text.size() : 4);
  }
  key |= packed;
  Entry& entry = entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kIndexBits)];
  if (entry.key == key) return std::string_view(entry.text, entry.size);

  char text[kMaxFixed6Length + 2];
  std::size_t length = FormatFixed6(WrittenZ(ElevationMetres(converted_text)), text);
  text[length++] = '\r';
  text[length++] = '\n';
  if (length > sizeof entry.text) {
    uncached_.assign(text, length);
    return uncached_;
  }
  entry.key = key;
  entry.size = static_cast<std::uint8_t>(length);
  std::memcpy(entry.text, text, length);
  return std::string_view(entry.text, entry.size);
}

void BuildLineZLines(std::string_view row_line, int points, int step, std::string_view sea_value,
                     ElevationLineCache& cache, TextTable& table) {
  table.Clear();
  std::size_t k = 0;
  for (int j = 0; j < points; ++j, k += static_cast<std::size_t>(step)) {
    table.Add(cache.Line(ConvertElevationText(RowLineValue(row_line, k), sea_value)));
  }
}

}  // namespace tolven::dxf
