#include "cli/cli_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/command_line.h"
#include "text/cp932.h"
#include "text/message_text.h"
#include "text/terminal_text.h"

namespace tolven::cli {

void Fail(const std::string& line) {
  std::fprintf(stderr, "tolven-convert: %s\n", TerminalText(line).c_str());
}

std::string TerminalLines(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    shown += TerminalText(text.substr(0, end));
    if (end == std::string_view::npos) break;
    shown += '\n';
    text.remove_prefix(end + 1);
  }
  return shown;
}

bool ReportTileDoubts(const std::vector<UserMessage>& doubts, bool strict) {
  for (const UserMessage& doubt : doubts)
    Fail((strict ? "" : "warning: ") + MessageLineUtf8(doubt));
  return !doubts.empty();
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

int EndOfPrinting() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int error = errno;
  Fail(std::string("cannot write to standard output: ") + std::strerror(error != 0 ? error : EIO));
  return 1;
}

bool ToNativePaths(std::vector<std::string>& inputs, std::string& output) {
  auto convert = [](std::string& path) {
    std::string native;
    if (platform::NativePath(path, &native)) {
      path = std::move(native);
      return true;
    }
    Fail("'" + path + "': the system's code page cannot hold this file name");
    return false;
  };
  for (std::string& input : inputs) {
    if (!convert(input)) return false;
  }
  return output.empty() || output == "-" || convert(output);
}

}  // namespace tolven::cli
