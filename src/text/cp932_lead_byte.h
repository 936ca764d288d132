// The cp932 lead bytes: the first byte of a double-byte character (0x81-0x9F and 0xE0-0xFC).
// Header-only, so the core can walk cp932 text without the conversion library.
#pragma once

namespace tolven {

constexpr bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace tolven
