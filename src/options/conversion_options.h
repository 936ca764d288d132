// ConversionOptions: the option fields of both outputs, their check, and the values derived from
// them (sampling step and spacing, the west-east ratio, elevation texts and numbers).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tiles/row_line.h"

namespace tolven {

// The surface a DXF export writes. The writers and their table are in dxf/surface_writers.h.
enum class SurfaceType {
  kFaces,       // a sheet of 3DFACE quadrilaterals
  kBezierMesh,  // one POLYLINE polygon mesh of Bezier surface type
};

// Which grid points an output samples.
enum class Density {
  kEveryPoint,   // 1/1
  kEverySecond,  // 1/2
  kEveryFourth,  // 1/4
};

// A density with its label and its sampling step.
struct DensityChoice {
  Density density;
  std::string_view label;  // "1/1", "1/2", "1/4": the radio captions and the command-line values
  int step;                // DensityStep
};
inline constexpr std::array<DensityChoice, 3> kDensityChoices = {{
    {Density::kEveryPoint, "1/1", 1},
    {Density::kEverySecond, "1/2", 2},
    {Density::kEveryFourth, "1/4", 4},
}};
static_assert(kDensityChoices[0].density == Density::kEveryPoint &&
              kDensityChoices[1].density == Density::kEverySecond &&
              kDensityChoices[2].density == Density::kEveryFourth);

// The sea value's default: the tiles' own sea text, so that a sea point's field stays as it is (cut
// to four characters, as every field is).
inline constexpr std::string_view kDefaultSeaValue = kSeaField;

// Every option is text or a choice, exactly as the user left it in the dialog (or gave it on the
// command line); texts are cp932.
struct ConversionOptions {
  // Replaces every elevation field of exactly kSeaField.
  std::string sea_value = std::string(kDefaultSeaValue);
  std::string ratio = "100";  // west-east stretch in per cent, read as a decimal number
  SurfaceType surface_type = SurfaceType::kFaces;
  Density density = Density::kEveryPoint;
  std::string name;          // DXF layer name and Shade part name
  std::string base_x = "0";  // Shade base point X, a whole number
  std::string base_z = "0";  // Shade base point Z, a whole number

  bool operator==(const ConversionOptions&) const = default;
};

// オプションの指定が不正です
inline constexpr char kInvalidOptionsMessage[] =
    "\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82\xcc\x8e\x77\x92\xe8\x82\xaa\x95\x73\x90\xb3\x82"
    "\xc5\x82\xb7";

// True when every byte is an ASCII digit, or a '-' at position 0. An empty text passes.
bool IsSignedDigitText(const char* text, std::size_t length);
inline bool IsSignedDigitText(std::string_view text) {
  return IsSignedDigitText(text.data(), text.size());
}

// The sea value must read as a tile text (ReadSeaValue), then base X and base Z must pass
// IsSignedDigitText; then base X, base Z and the ratio must be numbers whose coordinates stay
// finite over the largest grid (a ratio such as 1e308 would write inf). On failure the output shows
// kInvalidOptionsMessage and does not start.
bool ValidateOptions(const ConversionOptions& options);

// The option ValidateOptions refuses first, for a message that names it; kNone when all pass.
enum class OptionField { kNone, kSeaValue, kBaseX, kBaseZ, kRatio };
OptionField FirstInvalidOption(const ConversionOptions& options);

// Step between sampled lines and points: 1, 2 or 4.
constexpr int DensityStep(Density density) {
  return kDensityChoices[static_cast<std::size_t>(density)].step;
}
// Ground distance in metres between neighbouring sampled points: 50 * DensityStep.
constexpr int PointSpacing(Density density) { return 50 * DensityStep(density); }
// The density of a label "1/1", "1/2" or "1/4"; nullopt for any other text.
std::optional<Density> DensityFromLabel(std::string_view label);

// Reads decimal text as C's atof does, whatever the process locale: leading white space skipped,
// an optional sign, the longest decimal number that begins the text (digits, a decimal point '.',
// an exponent), 0 when none. Unlike strtod it reads no "inf", "nan" or hexadecimal: those stop
// the number, so they read as 0. The result is correctly rounded; only an exponent beyond any
// double gives an infinity.
double ParseDecimal(std::string_view text);
// The length of the decimal number ParseDecimal reads at the start of text (white space and sign
// included); 0 when no number begins the text.
std::size_t DecimalNumberEnd(std::string_view text);

// The ratio text as a number times 0.01 (a multiplication by the double nearest 0.01).
double HorizontalRatio(std::string_view ratio_text);

// The text an output uses for an elevation field: a field of exactly kSeaField is replaced by the
// whole sea value, and the result is cut to its first four bytes. The result points into field or
// sea_value.
std::string_view ConvertElevationText(std::string_view field, std::string_view sea_value);

// The elevation in metres of a converted elevation text.
inline double ElevationMetres(std::string_view converted_text) {
  return ParseDecimal(converted_text);
}

// How a sea value reads, by the input it comes with.
enum class SeaRule {
  // 50 m tiles: the text that replaces a sea point's field, signed digits only
  // (IsSignedDigitText); cut to four characters as every field is, it reads as the sea height.
  kTileText,
  // DEM input, whose heights are exact: the whole text is a decimal number of metres ("-12.5",
  // "1e3"; no spaces, no '+'), finite; the default sea value, the tiles' sea text, means 0 m.
  kMetres,
};

// A sea value as the outputs take it.
struct SeaValue {
  bool valid = false;     // the text reads under its rule
  std::string_view text;  // kTileText: what a sea point's field becomes (points into the sea value)
  double metres = 0.0;    // the height of sea points (0 for a kMetres text that is not valid)
};

// Reads and checks a sea value: the one reading of it for every output and front end.
SeaValue ReadSeaValue(std::string_view sea_value, SeaRule rule = SeaRule::kTileText);

// Base X or base Z as a whole number held in a double: an optional leading '-' and the digits
// after it, correctly rounded for any length; empty text or '-' alone read as 0 (never -0).
// Meant for text that passed IsSignedDigitText; reading stops at the first other byte.
double ReadWholeNumber(std::string_view text);

}  // namespace tolven
