// The command line's encodings. Text options are UTF-8 (the terminal's text on POSIX; on Windows
// the C runtime hands over the ANSI code page, which is converted); paths keep the form the file
// functions take (bytes as they are on POSIX, the ANSI code page on Windows).
#pragma once

#include <string>
#include <vector>

namespace tolven::platform {

// The program's arguments, without its own name, as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// A path from Utf8Arguments in the form the file functions take; false when the system's code
// page cannot hold one of its characters.
bool NativePath(const std::string& utf8, std::string* native);

// Makes the terminal show the UTF-8 the program prints (Windows: the console's output code page).
void UseUtf8Terminal();

}  // namespace tolven::platform
