// The command line's text edge, shared by every tolven-convert command: one-line messages on
// standard error, and text options turned into the core's cp932.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/user_message.h"

namespace tolven::cli {

// Prints "tolven-convert: LINE" on standard error. Paths, map names and echoed options can hold
// any byte: what reaches the terminal is UTF-8 with its control characters escaped.
void Fail(const std::string& line);

// Text of several lines for standard output, each line as TerminalText makes it safe: the line
// breaks between them are kept, every other control character escaped.
std::string TerminalLines(std::string_view text);

// The doubts about the tiles' headers (files that look like no tile), one line each: warnings
// (such a file still converts as it reads), or with strict the reasons for refusing them. True
// when there was any.
bool ReportTileDoubts(const std::vector<UserMessage>& doubts, bool strict);

// A text option from the command line (UTF-8) as the core's cp932. False, after saying why, when
// the text is not UTF-8 or cp932 cannot hold one of its characters, since writing '?' in its place
// would change the user's text.
bool OptionTextToCp932(const char* option, const std::string& utf8, std::string* cp932);

// What --help, --version and --list printed must have reached standard output: a full disk or a
// closed pipe is an error, not a success. Returns the exit status: 0, or 1 after saying why.
int EndOfPrinting();

// Turns the command line's input paths and output path ("-" stays) into the form the file
// functions take. False, after saying which, when a path cannot be named on this system.
bool ToNativePaths(std::vector<std::string>& inputs, std::string& output);

}  // namespace tolven::cli
