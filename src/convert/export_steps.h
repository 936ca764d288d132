// The steps every export path shares: how an outcome records an end, a note, a text option.
#pragma once

#include <string>

#include "convert/export.h"

namespace tolven::convert {

// Ends outcome with message (UTF-8); returns the end for the caller to pass on.
inline ExportEnd End(ExportOutcome& outcome, ExportEnd end, std::string message) {
  outcome.end = end;
  outcome.message = std::move(message);
  return end;
}
inline ExportEnd Refused(ExportOutcome& outcome, std::string message) {
  return End(outcome, ExportEnd::kRefused, std::move(message));
}
inline ExportEnd Failed(ExportOutcome& outcome, std::string message) {
  return End(outcome, ExportEnd::kFailed, std::move(message));
}

// A text option of the request as the core's cp932 (as it stands when the request's texts are in
// cp932 already). False with *error when the text is not UTF-8 or cp932 cannot hold one of its
// characters, since writing '?' in its place would change the user's text.
bool OptionTextToCp932(const ExportRequest& request, const char* option, const std::string& text,
                       std::string* cp932, std::string* error);

// Records the doubts about the tiles' headers (files that look like no tile) as notes, one line
// each: warnings (such a file still converts as it reads), or with strict the reasons for
// refusing them. True when there was any.
bool NoteTileDoubts(ExportOutcome& outcome, const std::vector<UserMessage>& doubts, bool strict);

// The true-scale formats (the rows of grid rows): the inputs told apart and opened, placed in
// their zone and written. A build without them refuses every request.
ExportEnd RunTrueScaleExport(const ExportRequest& request, OutputHost& host,
                             ExportOutcome& outcome);

}  // namespace tolven::convert
