// Real numbers as DXF value lines: C's printf("%f") text, produced without the C locale.
#pragma once

#include <cstddef>
#include <string>

namespace tolven {

// The longest text FormatFixed6 produces: a sign, 309 integer digits, the point and six decimals.
inline constexpr std::size_t kMaxFixed6Length = 320;

// Writes value as printf("%f") would in the "C" locale (six decimals, "-0.000000" for negative
// zero, "inf"/"nan" with their sign) into out, which holds kMaxFixed6Length bytes; returns the
// length. Never reads the process locale, so a GUI toolkit's LC_NUMERIC cannot change the file.
std::size_t FormatFixed6(double value, char* out);

// The same text as a string.
inline std::string Fixed6Text(double value) {
  char text[kMaxFixed6Length];
  return std::string(text, FormatFixed6(value, text));
}

}  // namespace tolven
