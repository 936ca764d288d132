#include "options/conversion_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/c_locale.h"

namespace tolven {
namespace {

constexpr std::size_t kElevationTextLength = 4;

}  // namespace

bool IsSignedDigitText(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    const bool passes = (c >= '0' && c <= '9') || (i == 0 && c == '-');
    if (!passes) return false;
  }
  return true;
}

namespace {

// The greatest ground extent of a tile set in metres: 64 tiles of 200 points 50 m apart.
constexpr double kMaxGridExtent = 64 * 200 * 50.0;

// Whether a coordinate that starts at base and grows by steps over the whole grid stays finite as
// it is written (in millimetres for DXF); the factor of two covers the rounding of running sums.
bool StaysFinite(double base, double extent) {
  return std::isfinite((std::fabs(base) + extent) * 1000.0 * 2.0);
}

}  // namespace

OptionField FirstInvalidOption(const ConversionOptions& options) {
  if (!ReadSeaValue(options.sea_value).valid) return OptionField::kSeaValue;
  if (!IsSignedDigitText(options.base_x)) return OptionField::kBaseX;
  if (!IsSignedDigitText(options.base_z)) return OptionField::kBaseZ;
  // Numbers too large for any coordinate to be written: no output may hold inf or nan.
  const double base_x = ReadWholeNumber(options.base_x);
  if (!StaysFinite(base_x, 0.0)) return OptionField::kBaseX;
  if (!StaysFinite(ReadWholeNumber(options.base_z), kMaxGridExtent)) return OptionField::kBaseZ;
  if (!StaysFinite(base_x, kMaxGridExtent * std::fabs(HorizontalRatio(options.ratio)))) {
    return OptionField::kRatio;
  }
  return OptionField::kNone;
}

bool ValidateOptions(const ConversionOptions& options) {
  return FirstInvalidOption(options) == OptionField::kNone;
}

std::optional<Density> DensityFromLabel(std::string_view label) {
  for (const DensityChoice& choice : kDensityChoices) {
    if (choice.label == label) return choice.density;
  }
  return std::nullopt;
}

std::size_t DecimalNumberEnd(std::string_view text) {
  const auto is_digit = [&](std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  };
  std::size_t i = 0;
  // White space as the "C" locale's isspace knows it.
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (is_digit(i)) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (is_digit(i)) ++i, ++digits;
  }
  if (digits == 0) return 0;  // no number begins the text
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t exponent = i + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (is_digit(exponent)) {
      while (is_digit(exponent)) ++exponent;
      i = exponent;
    }
  }
  return i;
}

double ParseDecimal(std::string_view text) {
  // Only the decimal number is handed on: strtod alone would also read "inf", "nan" and
  // hexadecimal ("0x10" as 16), which are no numbers of ours.
  text = text.substr(0, DecimalNumberEnd(text));
  if (text.empty()) return 0.0;
  // strtod needs a terminated string; short texts (elevations, ratios) stay on the stack.
  char small[64];
  std::string large;
  const char* terminated;
  if (text.size() < sizeof small) {
    text.copy(small, text.size());
    small[text.size()] = '\0';
    terminated = small;
  } else {
    large.assign(text);
    terminated = large.c_str();
  }
  return platform::StrtodInCLocale(terminated);
}

double HorizontalRatio(std::string_view ratio_text) { return ParseDecimal(ratio_text) * 0.01; }

std::string_view ConvertElevationText(std::string_view field, std::string_view sea_value) {
  const std::string_view text = field == kSeaField ? sea_value : field;
  return text.substr(0, kElevationTextLength);
}

SeaValue ReadSeaValue(std::string_view sea_value, SeaRule rule) {
  SeaValue sea;
  if (rule == SeaRule::kTileText) {
    sea.valid = IsSignedDigitText(sea_value);
    sea.text = ConvertElevationText(kSeaField, sea_value);
    sea.metres = ElevationMetres(sea.text);
    return sea;
  }
  sea.text = sea_value;
  if (sea_value == kDefaultSeaValue) {  // sea level
    sea.valid = true;
    return sea;
  }
  if (sea_value.empty()) return sea;
  const char* end = sea_value.data() + sea_value.size();
  double metres = 0.0;
  const auto [stop, ec] = std::from_chars(sea_value.data(), end, metres);
  if (ec != std::errc() || stop != end || !std::isfinite(metres)) return sea;
  sea.valid = true;
  sea.metres = metres;
  return sea;
}

double ReadWholeNumber(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return 0.0;
  double value = 0.0;
  const auto parsed =
      std::from_chars(text.data(), text.data() + digits, value);      // correctly rounded
  if (parsed.ec == std::errc::result_out_of_range) value = HUGE_VAL;  // beyond any double
  // Adding 0.0 turns "-0" into +0, as reading through an integer would.
  return (negative ? -value : value) + 0.0;
}

}  // namespace tolven
