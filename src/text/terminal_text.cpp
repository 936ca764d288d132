#include "text/terminal_text.h"

#include <cstdio>

namespace tolven {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of text, 0 when it is not one; in
// that case *broken is how many bytes make up the broken sequence (at least 1).
std::size_t CharacterLength(std::string_view text, std::size_t* broken) {
  const auto lead = static_cast<unsigned char>(text[0]);
  *broken = 1;
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80;  // the range of the second byte, narrower after some lead bytes
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;  // a continuation byte without a lead, or a lead byte that never starts a character
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return 0;
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool fits = i == 1 ? byte >= low && byte <= high : IsContinuation(byte);
    if (!fits) return 0;
    *broken = i + 1;
  }
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  std::size_t broken = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharacterLength(text.substr(i), &broken);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string TerminalText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t broken = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    const std::size_t length = CharacterLength(rest, &broken);
    if (length == 0) {
      // The lead byte and the continuation bytes it did take form one broken character.
      shown += kReplacement;
      i += broken;
      continue;
    }
    const auto first = static_cast<unsigned char>(rest[0]);
    const auto second = length == 2 ? static_cast<unsigned char>(rest[1]) : 0;
    char escape[8];
    if (first < 0x20 || first == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", first);
      shown += escape;
    } else if (first == 0xC2 && second <= 0x9F) {  // U+0080 to U+009F
      std::snprintf(escape, sizeof escape, "\\u%04x", second);
      shown += escape;
    } else {
      shown.append(rest.substr(0, length));
    }
    i += length;
  }
  return shown;
}

}  // namespace tolven
