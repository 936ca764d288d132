// The command line's text edge, shared by every tolven-convert command: one-line messages on
// standard error, and text options turned into the core's cp932.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/export.h"
#include "convert/split_export.h"
#include "host/user_message.h"

namespace tolven::cli {

// Prints "tolven-convert: LINE" on standard error. Paths, map names and echoed options can hold
// any byte: what reaches the terminal is UTF-8 with its control characters escaped.
void Fail(const std::string& line);

// Text of several lines for standard output, each line as TerminalText makes it safe: the line
// breaks between them are kept, every other control character escaped.
std::string TerminalLines(std::string_view text);

// Runs an export for the command line: Ctrl-C and closed pipes routed to its stop, the progress
// bar on standard error when that is a terminal (and not quiet). Then shows its outcome: the
// notes and the failure on standard error, a listing on standard output, and after a written
// true-scale output unless quiet, its summary. Returns the exit status: 0 done, 1 failed or
// interrupted, 2 refused.
int RunAndShowExport(const convert::ExportRequest& request, bool quiet);

// Runs a split batch for the command line: Ctrl-C and closed pipes routed to its stop, one
// progress bar over the whole batch on standard error when that is a terminal (and not quiet).
// Then shows the notes, each failed output by its mesh code with why, and unless quiet the
// summary (written, skipped, failed). Returns the exit status: 0 every output written or
// skipped, 1 some failed or interrupted, 2 refused before anything was written.
int RunAndShowSplit(const convert::SplitRequest& request, bool quiet);

// The one-line summary of a written file: where, its size, its points and faces, and for the
// true-scale formats the CRS and origin.
std::string ExportSummary(const convert::ExportFacts& facts);

// The --formats text: each format's --format name, extension and what it writes.
std::string FormatsText();

// What --help, --version and --list printed must have reached standard output: a full disk or a
// closed pipe is an error, not a success. Returns the exit status: 0, or 1 after saying why.
int EndOfPrinting();

// Turns the command line's input paths and output path ("-" stays) into the form the file
// functions take. False, after saying which, when a path cannot be named on this system.
bool ToNativePaths(std::vector<std::string>& inputs, std::string& output);

}  // namespace tolven::cli
