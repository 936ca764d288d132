#include "platform/command_line.h"

namespace tolven::platform {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool NativePath(const std::string& utf8, std::string* native) {
  *native = utf8;  // POSIX paths are bytes: whatever the shell gave is what open() takes
  return true;
}

void UseUtf8Terminal() {}

}  // namespace tolven::platform
