#include "cli/cli_text.h"

#include <cstdio>

#include "text/cp932.h"
#include "text/terminal_text.h"

namespace tolven::cli {

void Fail(const std::string& line) {
  std::fprintf(stderr, "tolven-convert: %s\n", TerminalText(line).c_str());
}

bool OptionTextToCp932(const char* option, const std::string& utf8, std::string* cp932) {
  if (!IsValidUtf8(utf8)) {
    Fail(std::string(option) + " '" + utf8 + "': not valid UTF-8");
    return false;
  }
  bool lossless = true;
  *cp932 = Utf8ToCp932(utf8, &lossless);
  if (lossless) return true;
  Fail(std::string(option) + " '" + utf8 +
       "': a character has no cp932 form (Shift-JIS text only)");
  return false;
}

}  // namespace tolven::cli
