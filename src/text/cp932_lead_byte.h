// The cp932 lead bytes: the first byte of a double-byte character (0x81-0x9F and 0xE0-0xFC), and
// the trail bytes that may follow one. Header-only, so the core can walk cp932 text without the
// conversion library.
#pragma once

namespace tolven {

constexpr bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The second byte of a double-byte character: 0x40-0xFC but 0x7F. It may look like ASCII ('@',
// '\\', '|'), never like a control byte.
constexpr bool IsCp932TrailByte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

}  // namespace tolven
