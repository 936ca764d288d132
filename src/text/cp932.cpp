#include "text/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "text/char_length.h"

namespace tolven {
namespace {

// Runs one conversion, replacing each unconvertible input character by `replacement` and going on.
// skip(input) says how many bytes the offending character takes.
template <typename SkipFn>
std::string Convert(const char* to, const char* from, std::string_view input,
                    std::string_view replacement, SkipFn skip, bool* lossless) {
  if (lossless != nullptr) *lossless = true;
  // ASCII is the same bytes in both encodings: most texts (options, numbers, file names) are
  // returned as they are, without loading the converter (a file and a library to open).
  if (std::all_of(input.begin(), input.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(input);
  }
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

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932, bool* lossless) {
  return Convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD", Cp932CharLength, lossless);
}

std::string Utf8ToCp932(std::string_view utf8, bool* lossless) {
  return Convert("CP932", "UTF-8", utf8, "?", Utf8CharLength, lossless);
}

std::string FileSystemTextToUtf8(std::string_view path) { return std::string(path); }

std::string FileSystemTextToCp932(std::string_view path) { return Utf8ToCp932(path); }

}  // namespace tolven
