// Number text for every output: C's printf("%f") text for the dialog's DXF's value lines,
// produced without the C locale, and fast decimal integers and millimetre metres for the mesh
// outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

namespace number_text_detail {
// "00" to "99", so that digits go out two at a time.
inline constexpr char kPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
}  // namespace number_text_detail

// The number of decimal digits of value (1 to 20): compared, not divided, for the usual sizes.
inline int DecimalDigits(std::uint64_t value) {
  if (value < 100000) {
    if (value < 100) return value < 10 ? 1 : 2;
    return value < 1000 ? 3 : value < 10000 ? 4 : 5;
  }
  int digits = 5;
  for (std::uint64_t power = 100000; value >= power; power *= 10) {
    if (++digits == 20) break;  // 10^19, the last power below 2^64
  }
  return digits;
}

// Writes value in decimal; returns the end. At most 20 bytes.
inline char* PutUnsigned(char* p, std::uint64_t value) {
  char* end = p + DecimalDigits(value);
  char* q = end;
  while (value >= 100) {
    const auto pair = static_cast<unsigned>(value % 100) * 2;
    value /= 100;
    q -= 2;
    std::memcpy(q, number_text_detail::kPairs + pair, 2);
  }
  if (value >= 10) {
    q -= 2;
    std::memcpy(q, number_text_detail::kPairs + value * 2, 2);
  } else {
    *--q = static_cast<char>('0' + value);
  }
  return end;
}

// The metres PutMillimetres writes exactly: below this magnitude the millimetres stay under
// 2^53, where a double holds every whole number (and adding the half that rounds is exact).
// Beyond it the digits drift, and past 2^63 millimetres the conversion overflows.
inline constexpr double kMillimetresExactBelow = 9.0e12;

// Writes metres rounded to the millimetre (halves away from zero) with three decimals
// ("-12.345", "0.000"); a value that rounds to zero is written without a sign. At most 18 bytes
// for |value| < kMillimetresExactBelow, the range a caller must keep to.
inline char* PutMillimetres(char* p, double metres) {
  const double scaled = metres * 1000.0;
  const auto millimetres = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  std::uint64_t magnitude = millimetres < 0 ? static_cast<std::uint64_t>(-millimetres)
                                            : static_cast<std::uint64_t>(millimetres);
  if (millimetres < 0) *p++ = '-';
  p = PutUnsigned(p, magnitude / 1000);
  const auto fraction = static_cast<unsigned>(magnitude % 1000);
  p[0] = '.';
  p[1] = static_cast<char>('0' + fraction / 100);
  std::memcpy(p + 2, number_text_detail::kPairs + (fraction % 100) * 2, 2);
  return p + 4;
}

}  // namespace tolven
