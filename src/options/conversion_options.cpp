#include "options/conversion_options.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tolven {
namespace {

constexpr std::string_view kSeaField = "-9999";
constexpr std::size_t kElevationTextLength = 4;

#ifdef _WIN32
using CLocale = _locale_t;
CLocale MakeCLocale() { return _create_locale(LC_NUMERIC, "C"); }
double StrtodC(const char* text, CLocale locale) { return _strtod_l(text, nullptr, locale); }
#else
using CLocale = locale_t;
CLocale MakeCLocale() { return newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0)); }
double StrtodC(const char* text, CLocale locale) { return strtod_l(text, nullptr, locale); }
#endif

// The "C" locale, made once: a GUI toolkit may change the process locale's decimal point.
CLocale NumericCLocale() {
  static const CLocale locale = MakeCLocale();
  return locale;
}

}  // namespace

bool IsSignedDigitText(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    const bool passes = (c >= '0' && c <= '9') || (i == 0 && c == '-');
    if (!passes) return false;
  }
  return true;
}

bool ValidateOptions(const ConversionOptions& options) {
  return IsSignedDigitText(options.sea_value) && IsSignedDigitText(options.base_x) &&
         IsSignedDigitText(options.base_z);
}

std::optional<Density> DensityFromLabel(std::string_view label) {
  for (const DensityChoice& choice : kDensityChoices) {
    if (choice.label == label) return choice.density;
  }
  return std::nullopt;
}

double ParseDecimal(std::string_view text) {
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
  return StrtodC(terminated, NumericCLocale());
}

double HorizontalRatio(std::string_view ratio_text) { return ParseDecimal(ratio_text) * 0.01; }

std::string_view ConvertElevationText(std::string_view field, std::string_view sea_value) {
  const std::string_view text = field == kSeaField ? sea_value : field;
  return text.substr(0, kElevationTextLength);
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
