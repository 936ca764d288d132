// cp932 <-> UTF-8 on Windows, with the system's own tables (code page 932), one character at a
// time so that every bad character is replaced on its own, as the iconv build does.
#include <windows.h>

#include "text/char_length.h"
#include "text/cp932.h"

namespace tolven {
namespace {

constexpr UINT kCp932 = 932;
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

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
    const bool unassigned = byte == 0x80 || byte == 0xA0 || byte >= 0xFD || IsCp932LeadByte(byte);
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

std::string FileSystemTextToUtf8(std::string_view path) { return Cp932ToUtf8(path); }

std::string FileSystemTextToCp932(std::string_view path) { return std::string(path); }

}  // namespace tolven
