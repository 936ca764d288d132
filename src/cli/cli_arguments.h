// The command line of tolven-convert: GNU-style options into one request, or a usage error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "options/conversion_options.h"

namespace tolven::cli {

enum class Mode { kConvert, kList, kHelp, kVersion };

// What the user asked for. Texts are UTF-8 as typed; the front end converts them to cp932.
struct Request {
  Mode mode = Mode::kConvert;
  SurfaceType surface_type = SurfaceType::kFaces;  // --surface faces | bezier
  Density density = Density::kEveryPoint;          // --density 1/1 | 1/2 | 1/4
  std::string ratio = "100";                       // --ratio PERCENT
  std::string sea_value = "-9999";                 // --sea TEXT
  std::optional<std::string> name;  // --name TEXT; absent: the north-western tile's map name
  std::string output;               // -o / --output PATH, "-" for standard output
  bool quiet = false;               // --quiet: no progress bar
  bool strict = false;              // --strict: refuse files that do not look like tiles
  std::vector<std::string> tiles;
};

struct ParseResult {
  Request request;
  std::string error;  // a one-line usage error, empty when the command line is fine
};

ParseResult ParseArguments(const std::vector<std::string>& arguments);

// The text of --help.
std::string UsageText();

}  // namespace tolven::cli
