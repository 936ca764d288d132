/*
 * Turns sampled elevations and column positions into finished DXF value lines. For Z, each sampled
 * text is converted with the sea value and looked up in the cache, and only a miss parses and
 * formats it. BuildLineZSlots gives up at the first line too long for a slot, and BuildLineZLines
 * then handles the same input at any length.
 */
#include "dxf/value_texts.h"

#include <cstring>

#include "dxf/dxf_lines.h"
#include "options/conversion_options.h"
#include "output/number_text.h"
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

namespace {

// The elevation in metres of a converted text. Texts of the usual form (spaces, an optional '-'
// and digits to the end, at most four bytes) are read here directly, exactly as atof reads them
// ("-0" included, which gives -0.0); anything else goes to the general reader.
double ElevationOf(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  if (i == text.size()) return ElevationMetres(text);
  int value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return ElevationMetres(text);
    // Cannot overflow: four bytes give at most 9999.
    value = value * 10 + (c - '0');
  }
  const auto metres = static_cast<double>(value);
  // Negated as a double because an integer zero would lose the sign of "-0".
  return negative ? -metres : metres;
}

}  // namespace

ElevationLineCache::ElevationLineCache()
    : keys_(std::size_t{1} << kIndexBits), slots_(SlotTable::kWidth << kIndexBits) {}

// A miss overwrites whatever entry held this index. For "12" the slot gets "12000.000000" and CR
// LF, with 14 in its last byte.
const char* ElevationLineCache::Fill(std::string_view converted_text, std::uint64_t key,
                                     std::size_t index) {
  char text[kMaxFixed6Length + 2];
  std::size_t length = FormatFixed6(WrittenZ(ElevationOf(converted_text)), text);
  text[length++] = '\r';
  text[length++] = '\n';
  // Leaves before keys_ changes, so the entry already at index stays valid; uncached_ lasts only
  // until the next overlong line.
  if (length > SlotTable::kMaxText) {
    uncached_.assign(text, length);
    return nullptr;
  }
  keys_[index] = key;
  char* slot = slots_.data() + index * SlotTable::kWidth;
  std::memcpy(slot, text, length);
  slot[SlotTable::kMaxText] = static_cast<char>(length);
  return slot;
}

void BuildLineZLines(std::string_view row_line, int points, int step, std::string_view sea_value,
                     ElevationLineCache& cache, TextTable& table) {
  table.Clear();
  std::size_t k = 0;
  for (int j = 0; j < points; ++j, k += static_cast<std::size_t>(step)) {
    // Add copies the line at once, since the next look-up may overwrite the cache storage it
    // points into.
    table.Add(cache.Line(ConvertElevationText(RowLineValue(row_line, k), sea_value)));
  }
}

bool BuildLineZSlots(std::string_view row_line, int points, int step, std::string_view sea_value,
                     ElevationLineCache& cache, SlotTable& table) {
  table.Reset(static_cast<std::size_t>(points));
  std::size_t k = 0;
  for (int j = 0; j < points; ++j, k += static_cast<std::size_t>(step)) {
    const std::string_view text = ConvertElevationText(RowLineValue(row_line, k), sea_value);
    const char* slot = cache.Slot(text);
    if (slot == nullptr) {
      // Slots from j on are not set for this line, so the table must not be read.
      table.MarkUnfit();
      return false;
    }
    table.SetSlot(static_cast<std::size_t>(j), slot);
  }
  return true;
}

}  // namespace tolven::dxf
