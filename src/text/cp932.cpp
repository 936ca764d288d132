#include "text/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "text/cp932_lead_byte.h"

namespace tolven {
namespace {

// Runs one conversion, replacing each unconvertible input character by `replacement` and going on.
// skip(input) says how many bytes the offending character takes.
template <typename SkipFn>
std::string Convert(const char* to, const char* from, std::string_view input,
                    std::string_view replacement, SkipFn skip, bool* lossless) {
  if (lossless != nullptr) *lossless = true;
  std::string output;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (lossless != nullptr) *lossless = false;
    return output;
  }
  output.reserve(input.size() * 2 + 16);
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  char chunk[256];
  while (in_left > 0) {
    char* out = chunk;
    std::size_t out_left = sizeof chunk;
    const std::size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    output.append(chunk, static_cast<std::size_t>(out - chunk));
    if (result != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a sequence broken by the end of the input): replace one character.
    const std::size_t bad = std::min(in_left, skip(std::string_view(in, in_left)));
    in += bad;
    in_left -= bad;
    output.append(replacement);
    if (lossless != nullptr) *lossless = false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return output;
}

// Length of the cp932 character at the start of text: a lead byte takes its trail byte with it,
// unless the trail byte is not a valid one (then the lead byte alone is skipped).
std::size_t Cp932CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (!IsCp932LeadByte(lead) || text.size() < 2) return 1;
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

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932, bool* lossless) {
  return Convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD", Cp932CharLength, lossless);
}

std::string Utf8ToCp932(std::string_view utf8, bool* lossless) {
  return Convert("CP932", "UTF-8", utf8, "?", Utf8CharLength, lossless);
}

}  // namespace tolven
