// The length of the character at the start of a cp932 or a UTF-8 text, so the conversions can step
// over one broken character at a time. Header-only: both the iconv and the Win32 conversion use it.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/cp932_lead_byte.h"

namespace tolven {

// A lead byte takes its trail byte with it, unless the trail byte is not a valid one (then the lead
// byte alone counts). text must not be empty.
inline std::size_t Cp932CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (!IsCp932LeadByte(lead) || text.size() < 2) return 1;
  const auto trail = static_cast<unsigned char>(text[1]);
  return (trail >= 0x40 && trail <= 0xFC && trail != 0x7F) ? 2 : 1;
}

// 1 for a stray byte; a sequence cut short counts up to its last continuation byte. text must not
// be empty.
inline std::size_t Utf8CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return i;
  }
  return length;
}

}  // namespace tolven
