// Conversion between the core's cp932 text and UTF-8, for the front ends' edges.
//
// Both directions keep every character they can: a byte sequence that is not cp932 becomes
// U+FFFD, and a character cp932 cannot hold becomes '?', and the caller is told.
#pragma once

#include <string>
#include <string_view>

namespace tolven {

// cp932 to UTF-8. *lossless is set to false when an invalid or broken sequence was replaced.
std::string Cp932ToUtf8(std::string_view cp932, bool* lossless = nullptr);

// UTF-8 to cp932. *lossless is set to false when a character had no cp932 form (or the input
// was not valid UTF-8) and was replaced by '?'.
std::string Utf8ToCp932(std::string_view utf8, bool* lossless = nullptr);

// A path or file name as the file functions give it, as UTF-8 for a message: POSIX paths are
// shown as they are (a terminal's own encoding), Windows paths are in the ANSI code page, cp932.
std::string FileSystemTextToUtf8(std::string_view path);

// A path or file name as the file functions give it, as cp932 text to go inside a message or
// listing of the core (which the front ends show through Cp932ToUtf8): POSIX paths are taken as
// UTF-8, a character cp932 cannot hold becoming '?'; Windows paths are cp932 already.
std::string FileSystemTextToCp932(std::string_view path);

}  // namespace tolven
