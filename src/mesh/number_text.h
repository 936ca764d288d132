// Fast decimal text for mesh outputs: integers, and metres to the millimetre.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolven::mesh {

// Writes value in decimal; returns the end. At most 20 bytes.
inline char* PutUnsigned(char* p, std::uint64_t value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

// Writes metres rounded to the millimetre with three decimals ("-12.345", "0.000"); a value
// that rounds to zero is written without a sign. At most 24 bytes for |value| < 1e15.
inline char* PutMillimetres(char* p, double metres) {
  const long long millimetres = std::llround(metres * 1000.0);
  std::uint64_t magnitude = millimetres < 0 ? static_cast<std::uint64_t>(-millimetres)
                                            : static_cast<std::uint64_t>(millimetres);
  if (millimetres < 0) *p++ = '-';
  p = PutUnsigned(p, magnitude / 1000);
  const auto fraction = static_cast<unsigned>(magnitude % 1000);
  p[0] = '.';
  p[1] = static_cast<char>('0' + fraction / 100);
  p[2] = static_cast<char>('0' + fraction / 10 % 10);
  p[3] = static_cast<char>('0' + fraction % 10);
  return p + 4;
}

}  // namespace tolven::mesh
