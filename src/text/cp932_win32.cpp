// cp932 <-> UTF-8 on Windows, with the system's own tables (code page 932), one character at a
// time so that every bad character is replaced on its own, as the iconv build does.
#include <windows.h>

#include "text/cp932.h"

namespace tolven {
namespace {

constexpr UINT kCp932 = 932;
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Length of the cp932 character at the start of text: a lead byte takes its trail byte with it,
// unless the trail byte is not a valid one (then the lead byte alone is skipped).
std::size_t Cp932CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (!IsLeadByte(lead) || text.size() < 2) return 1;
  const auto trail = static_cast<unsigned char>(text[1]);
  return (trail >= 0x40 && trail <= 0xFC && trail != 0x7F) ? 2 : 1;
}

// Length of the UTF-8 character at the start of text (1 for a stray byte).
std::size_t Utf8CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return i;
  }
  return length;
}

// One character in code page `from` as UTF-16 (one unit, or a surrogate pair); 0 when it is not
// a valid character of that code page.
int ToWide(UINT from, std::string_view character, wchar_t (&wide)[2]) {
  return ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, character.data(),
                               static_cast<int>(character.size()), wide, 2);
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932, bool* lossless) {
  if (lossless != nullptr) *lossless = true;
  std::string output;
  output.reserve(cp932.size() * 2);
  for (std::size_t at = 0; at < cp932.size();) {
    const auto byte = static_cast<unsigned char>(cp932[at]);
    if (byte < 0x80) {
      output += static_cast<char>(byte);
      ++at;
      continue;
    }
    const std::size_t length = Cp932CharLength(cp932.substr(at));
    // 0x80, 0xA0 and 0xFD to 0xFF are no characters of cp932 (the system maps some of them to
    // private code points); a lead byte without its trail byte is none either.
    const bool unassigned = byte == 0x80 || byte == 0xA0 || byte >= 0xFD || IsLeadByte(byte);
    wchar_t wide[2];
    int units = 0;
    if (!(unassigned && length == 1)) units = ToWide(kCp932, cp932.substr(at, length), wide);
    char utf8[8];
    const int bytes = units > 0 ? ::WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8,
                                                        nullptr, nullptr)
                                : 0;
    if (bytes > 0) {
      output.append(utf8, static_cast<std::size_t>(bytes));
    } else {
      output += kReplacementUtf8;
      if (lossless != nullptr) *lossless = false;
    }
    at += length;
  }
  return output;
}

std::string Utf8ToCp932(std::string_view utf8, bool* lossless) {
  if (lossless != nullptr) *lossless = true;
  std::string output;
  output.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    if (byte < 0x80) {
      output += static_cast<char>(byte);
      ++at;
      continue;
    }
    const std::size_t length = Utf8CharLength(utf8.substr(at));
    wchar_t wide[2];
    const int units = ToWide(CP_UTF8, utf8.substr(at, length), wide);
    char bytes_out[4];
    BOOL replaced = FALSE;
    // No best fit: a character without a cp932 form becomes '?', never a look-alike.
    const int bytes = units > 0 ? ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide, units,
                                                        bytes_out, sizeof bytes_out, "?", &replaced)
                                : 0;
    if (bytes > 0 && !replaced) {
      output.append(bytes_out, static_cast<std::size_t>(bytes));
    } else {
      output += '?';
      if (lossless != nullptr) *lossless = false;
    }
    at += length;
  }
  return output;
}

}  // namespace tolven
