/*
 * Builds one table of the two-byte characters on first use and hands expat a byte map plus a
 * callback that reads the table. The handler sorts the 256 byte values into characters, first
 * halves of a pair and invalid bytes; for a pair, expat then calls ConvertDoubleByte. Filling and
 * lookup share one index formula, and an entry left at 0 is a pair to refuse.
 */
#include "fgd/shift_jis_encoding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <array>
#include <cctype>
#include <cstdint>
#include <memory>

#include "text/cp932_lead_byte.h"

namespace tolven::fgd {
namespace {

using DoubleByteCodes = std::array<std::uint16_t, 128 * 256>;

// Sets (lead - 0x80) * 256 + trail of *table to the Unicode of every two-byte cp932 character,
// from the system's own tables: code page 932 on Windows, iconv's CP932 elsewhere.
#ifdef _WIN32
void FillDoubleByteCodes(DoubleByteCodes* table) {
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      wchar_t out[2];
      // MB_ERR_INVALID_CHARS makes an unassigned pair fail instead of becoming a default
      // character; a result of 1 admits only pairs that give a single UTF-16 unit.
      if (::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in, 2, out, 2) == 1) {
        (*table)[(lead - 0x80) * 256 + trail] = static_cast<std::uint16_t>(out[0]);
      }
    }
  }
}
#else
void FillDoubleByteCodes(DoubleByteCodes* table) {
  iconv_t cd = iconv_open("UCS-2LE", "CP932");
  // Without a converter the table stays all 0, so every pair is later refused.
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      unsigned char out[4];
      char* in_p = in;
      char* out_p = reinterpret_cast<char*>(out);
      std::size_t in_left = 2;
      std::size_t out_left = sizeof out;
      // The pair 0x82 0xA0 gives the bytes 0x42 0x30: out_left falls from 4 to 2, and 0x3042 goes
      // to index 2 * 256 + 160 = 672.
      if (iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<std::size_t>(-1) &&
          out_left == 2) {
        (*table)[(lead - 0x80) * 256 + trail] = static_cast<std::uint16_t>(out[0] | out[1] << 8);
      }
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
}
#endif

// Unicode of every two-byte cp932 character, indexed by (lead - 0x80) * 256 + trail; 0 where the
// pair is not a character.
const DoubleByteCodes& DoubleByteTable() {
  static const auto table = [] {
    auto result = std::make_unique<DoubleByteCodes>();
    result->fill(0);
    FillDoubleByteCodes(result.get());
    return result;
  }();
  return *table;
}

// Expat calls this only for bytes mapped to -2, which are 0x80 or above, so the index stays inside
// the table whatever the trail byte is. Returning -1 tells expat the sequence is malformed.
int ConvertDoubleByte(void* /*data*/, const char* s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const auto trail = static_cast<unsigned char>(s[1]);
  const std::uint16_t code = DoubleByteTable()[(lead - 0x80) * 256 + trail];
  return code == 0 ? -1 : code;
}

}  // namespace

bool IsShiftJisName(std::string_view name) {
  // Case, '-' and '_' are dropped before comparing, so "Shift_JIS" and "shift-jis" both become
  // "shiftjis".
  std::string lower;
  for (char c : name) {
    if (c != '-' && c != '_')
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower == "shiftjis" || lower == "sjis" || lower == "xsjis" || lower == "mskanji" ||
         lower == "windows31j" || lower == "cp932" || lower == "ms932";
}

int ShiftJisEncodingHandler(void* /*data*/, const XML_Char* name, XML_Encoding* info) {
  if (name == nullptr || !IsShiftJisName(name)) return XML_STATUS_ERROR;
  DoubleByteTable();  // built before the first conversion
  for (int b = 0; b < 256; ++b) {
    if (b < 0x80) {
      info->map[b] = b;
    } else if (IsCp932LeadByte(static_cast<unsigned char>(b))) {
      info->map[b] = -2;
    } else if (b >= 0xA1 && b <= 0xDF) {
      // For example 0xB1 maps to 0xFF61 + 0x10 = 0xFF71.
      info->map[b] = 0xFF61 + (b - 0xA1);  // half-width katakana
    } else {
      info->map[b] = -1;
    }
  }
  info->data = nullptr;
  info->convert = ConvertDoubleByte;
  info->release = nullptr;
  return XML_STATUS_OK;
}

}  // namespace tolven::fgd
