#include "tiles/tile_doubts.h"

#include <string>

#include "tiles/row_line.h"
#include "tiles/tile_messages.h"

namespace tolven {
namespace {

constexpr std::size_t kMeshCodeLength = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Whether text is spaces, an optional '-' and digits, in that order, any of them possibly absent.
bool HasElevationForm(std::string_view text, bool* has_digit) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '-') ++i;
  *has_digit = i < text.size();
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

}  // namespace

bool IsElevationField(std::string_view field) {
  bool has_digit = false;
  return HasElevationForm(field, &has_digit) && has_digit;
}

TileDoubts InspectTile(std::string_view tile_name, std::string_view header_line,
                       std::optional<std::string_view> first_data_line) {
  TileDoubts doubts;
  // The distributed tiles begin their header with their mesh code: the one their file is named
  // by, or, for a single file named otherwise, some six digits.
  const std::string_view code = tile_name.substr(0, kMeshCodeLength);
  const bool named_by_code = code.size() == kMeshCodeLength && AllDigits(code);
  const std::string_view header_code = header_line.substr(0, kMeshCodeLength);
  doubts.header_not_its_mesh =
      named_by_code ? header_code != code
                    : header_code.size() < kMeshCodeLength || !AllDigits(header_code);
  if (first_data_line) {
    const std::string_view line = *first_data_line;
    doubts.no_data_lines = line.empty();
    // A short line has fewer fields (the reading rules take it as it is); those it has must be
    // elevations. A field cut by the end of the line is judged by the bytes it has.
    for (std::size_t k = 0; k < kValuesPerLine && !doubts.no_data_lines; ++k) {
      const std::string_view field = DataLineField(line, k);
      if (field.empty()) break;
      bool has_digit = false;
      const bool cut = field.size() < kFieldWidth;  // by the end of a short line
      if (!HasElevationForm(field, &has_digit) || (!has_digit && !cut)) {
        doubts.fields_not_numbers = true;
        break;
      }
    }
  }
  return doubts;
}

UserMessage TileDoubtMessage(const TileDoubts& doubts, const std::string& path) {
  std::string text = tile_messages::kDoubtfulTile;
  text += tile_messages::kDoubtsOpen;
  bool first = true;
  const auto add = [&](bool present, const char* doubt) {
    if (!present) return;
    if (!first) text += tile_messages::kDoubtSeparator;
    text += doubt;
    first = false;
  };
  add(doubts.no_data_lines, tile_messages::kNoDataLines);
  add(doubts.header_not_its_mesh, tile_messages::kHeaderNotItsMesh);
  add(doubts.fields_not_numbers, tile_messages::kFieldsNotNumbers);
  text += tile_messages::kDoubtsClose;
  return {std::move(text), path, {}};
}

UserMessage LoadWarning(const std::vector<UserMessage>& warnings) {
  if (warnings.empty()) return {};
  UserMessage warning = warnings.front();
  if (warnings.size() > 1) {
    warning.text += '\n';
    warning.text += tile_messages::kMoreDoubtfulTiles;
    warning.text += std::to_string(warnings.size() - 1);
    warning.text += tile_messages::kMoreDoubtfulTilesEnd;
  }
  return warning;
}

}  // namespace tolven
