#include "output/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolven {
namespace {

// Below 2^53 every integral double is an exact int64 and its "%f" text is its digits + ".000000".
constexpr double kExactIntegralLimit = 9007199254740992.0;

std::size_t FormatIntegral(double value, char* out) {
  char* p = out;
  // signbit, not value < 0: negative zero prints as "-0.000000".
  if (std::signbit(value)) *p++ = '-';
  auto magnitude = static_cast<std::uint64_t>(std::fabs(value));
  char digits[24];
  char* d = digits + sizeof digits;
  do {
    *--d = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const auto count = static_cast<std::size_t>(digits + sizeof digits - d);
  std::memcpy(p, d, count);
  p += count;
  std::memcpy(p, ".000000", 7);
  return static_cast<std::size_t>(p + 7 - out);
}

}  // namespace

std::size_t FormatFixed6(double value, char* out) {
  if (std::fabs(value) < kExactIntegralLimit && std::trunc(value) == value) {
    return FormatIntegral(value, out);
  }
  // to_chars with a precision is exact and rounds like printf; it ignores the locale.
  const auto result =
      std::to_chars(out, out + kMaxFixed6Length, value, std::chars_format::fixed, 6);
  return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace tolven
