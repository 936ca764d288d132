// TileDoubts: what makes a file that is read as a tile look like no tile at all.
//
// Nothing in a tile file is checked by the reading rules: an empty file or a random one converts
// to a flat surface without a word. These doubts, found from the header line and the first data
// line, let the front ends warn (or, asked to, refuse) without changing a byte of any output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/user_message.h"

namespace tolven {

struct TileDoubts {
  bool no_data_lines = false;        // the first data line is empty or missing
  bool header_not_its_mesh = false;  // the header does not begin with the name's six digits
  bool fields_not_numbers = false;   // a field of the first data line is no elevation text

  bool any() const { return no_data_lines || header_not_its_mesh || fields_not_numbers; }
  bool operator==(const TileDoubts&) const = default;
};

// The doubts about a tile whose name (its TileName) is tile_name, from its header line and its
// first data line as the reader gave them. A header must begin with the six digits of a name
// that begins with six digits, and with some six digits otherwise (a renamed single tile);
// first_data_line is nullopt when that read failed, and the data line is then not judged. Cheap:
// looks at the 6 first bytes of the header and the fields of one line.
TileDoubts InspectTile(std::string_view tile_name, std::string_view header_line,
                       std::optional<std::string_view> first_data_line);

// Whether a five-byte field reads as an elevation: spaces, an optional '-', then digits to its
// end ("-9999" included).
bool IsElevationField(std::string_view field);

// The warning for a tile with doubts, naming its file: kDoubtfulTile and the doubts (cp932).
UserMessage TileDoubtMessage(const TileDoubts& doubts, const std::string& path);

// The one warning a load shows for its tiles' warnings (TileHeaders::warnings): the first, and a
// line that counts the others; empty when there are none.
UserMessage LoadWarning(const std::vector<UserMessage>& warnings);

}  // namespace tolven
