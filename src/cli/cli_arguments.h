// The command line of tolven-convert: GNU-style options into one request, or a usage error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/conversion_options.h"

namespace tolven::cli {

enum class Mode { kConvert, kList, kHelp, kVersion, kFormats };

// What the user asked for. Texts are UTF-8 as typed; the front end converts them to cp932.
struct Request {
  Mode mode = Mode::kConvert;
  SurfaceType surface_type = SurfaceType::kFaces;         // --surface faces | bezier
  Density density = Density::kEveryPoint;                 // --density 1/1 | 1/2 | 1/4
  std::string ratio = "100";                              // --ratio PERCENT
  std::string sea_value = std::string(kDefaultSeaValue);  // --sea TEXT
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

// The options both tolven-convert commands take alike (--density, --sea, --name, --output,
// --quiet, --strict), applied to either command's request. True when option is one of them;
// *error then says what is wrong with its value, or stays empty.
template <typename CommandRequest>
bool ApplySharedOption(std::string_view option, const std::string& value, CommandRequest& request,
                       std::string* error) {
  if (option == "density") {
    const std::optional<Density> density = DensityFromLabel(value);
    if (density) {
      request.density = *density;
    } else {
      *error = "--density must be 1/1, 1/2 or 1/4, not '" + value + "'";
    }
  } else if (option == "sea") {
    request.sea_value = value;
  } else if (option == "name") {
    request.name = value;
  } else if (option == "output") {
    if (value.empty()) {
      *error = "--output needs a file name (or - for standard output)";
    } else {
      request.output = value;
    }
  } else if (option == "quiet") {
    request.quiet = true;
  } else if (option == "strict") {
    request.strict = true;
  } else {
    return false;
  }
  return true;
}

// The text of --help: with the true-scale outputs and FGD DEM input, or (a build without them)
// the DXF output of 50 m tiles alone.
std::string UsageText(bool mesh_outputs);

}  // namespace tolven::cli
