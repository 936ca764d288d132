// The command line of shade-trace, shared with shade-send.exe (which runs the same transfer
// against a real Shade window on Windows): the options of a transfer and the tiles.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "options/conversion_options.h"

namespace tolven {

struct TraceArguments {
  ConversionOptions options;
  std::optional<std::string> name;  // UTF-8; absent: the north-western tile's map name
  bool utf8 = false;
  std::vector<std::string> tiles;
};

// Parses arguments (UTF-8, without the program name). Returns 0 when they are fine, -1 when
// --help was given (usage printed), else the exit status 2 after printing why to standard
// error as "program: why".
int ParseTraceArguments(const char* program, const char* usage,
                        const std::vector<std::string>& arguments, TraceArguments* parsed);

// UTF-8 option text to cp932; false (after saying so as "program: option: ...") when cp932
// cannot hold it.
bool OptionTextToCp932(const char* program, const std::string& utf8, const char* option,
                       std::string* cp932);

}  // namespace tolven
