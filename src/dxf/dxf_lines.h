// The DXF text conventions both writers share: group-code lines, the frame, the layer line and
// the coordinate mapping from ground metres to drawing units.
//
// Every line ends in CR LF, the last one included. A group is a group-code line (the code
// right-aligned in three characters) followed by its value line.
#pragma once

#include <string>
#include <string_view>

namespace tolven::dxf {

inline constexpr std::string_view kLineEnd = "\r\n";

// The opening and closing lines of every file: one ENTITIES section, no other section.
inline constexpr std::string_view kOpeningLines = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
inline constexpr std::string_view kClosingLines = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

// The two ways a layer name is written. Both keep cp932 double-byte characters whole and replace
// control bytes: CR and LF would split the line and break the file's group structure, and readers
// refuse layer names with other control characters (NUL, ESC, TAB). They differ on purpose: the
// 3DFACE and Bezier DXF has no tables and writes the name option as it stands, while a DXF with
// a LAYER table must give a name that a table entry may hold.
enum class LayerNameRule {
  // The name as it stands; control bytes (below 0x20, and 0x7F) become spaces; an empty name
  // stays empty.
  kAsItStands,
  // Control bytes below 0x20 and the characters table names may not hold (<>/\":;?*|=`) become
  // '_' (0x7F stays); an empty name becomes the default layer, "0".
  kTableEntry,
};
std::string LayerName(std::string_view name, LayerNameRule rule);

// The value line of the layer group of the DXF without tables: LayerName(name, kAsItStands) and
// the line end.
std::string LayerLine(std::string_view name);
// Whether name holds CR or LF, which LayerLine replaces.
bool LayerNameHasLineBreaks(std::string_view name);
// Whether name holds any byte LayerLine replaces (line breaks included).
bool LayerNameHasControlBytes(std::string_view name);

// Drawing units are millimetres of ground; Y grows southward on the ground but northward in the
// drawing, so the northernmost line (Y 0.0) is written as a negative zero, "-0.000000".
inline double WrittenX(double east_metres) { return east_metres * 1000.0; }
inline double WrittenY(double south_metres) { return south_metres * -1000.0; }
inline double WrittenZ(double elevation_metres) { return elevation_metres * 1000.0; }

}  // namespace tolven::dxf
