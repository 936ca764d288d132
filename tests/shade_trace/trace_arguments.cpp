/*
 * Reads a command line in one pass into the caller's TraceArguments, so a failed parse can leave
 * it partly filled. Option texts go through OptionTextToCp932 on the way, except the name, which
 * is kept in UTF-8 for the caller to convert. Only the density is checked for meaning here; a
 * ratio such as "abc" converts without loss and passes.
 */
#include "trace_arguments.h"

#include <cstdio>
#include <optional>

#include "text/cp932.h"

namespace tolven {
namespace {

void Fail(const char* program, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program, what.c_str());
}

}  // namespace

bool OptionTextToCp932(const char* program, const std::string& utf8, const char* option,
                       std::string* cp932) {
  // The converted text is stored even when characters were lost, so the return value decides
  // whether it may be used.
  bool lossless = true;
  *cp932 = Utf8ToCp932(utf8, &lossless);
  if (!lossless) {
    Fail(program, std::string(option) + ": the text has characters that cp932 cannot hold");
  }
  return lossless;
}

int ParseTraceArguments(const char* program, const char* usage,
                        const std::vector<std::string>& arguments, TraceArguments* parsed) {
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // An empty argument or a lone "-" counts as a tile, and so does everything after "--".
    if (options_end || argument.size() < 2 || argument[0] != '-') {
      parsed->tiles.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      std::fputs(usage, stdout);
      return -1;
    }
    if (argument == "--utf8") {
      parsed->utf8 = true;
      continue;
    }
    std::string value;
    // "--ratio=150" becomes "--ratio" and "150". Only the first '=' splits, so "--name=a=b" gives
    // the name "a=b".
    const std::size_t equals = argument.find('=');
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken whatever it starts with, which is what lets "--base-x -100"
      // carry a negative number.
      value = arguments[++i];
    } else {
      Fail(program, "option '" + argument + "' needs a value");
      return 2;
    }
    ConversionOptions& options = parsed->options;
    if (argument == "--density") {
      const std::optional<Density> density = DensityFromLabel(value);
      if (!density) {
        Fail(program, "--density must be 1/1, 1/2 or 1/4, not '" + value + "'");
        return 2;
      }
      options.density = *density;
    } else if (argument == "--ratio") {
      if (!OptionTextToCp932(program, value, "--ratio", &options.ratio)) return 2;
    } else if (argument == "--sea") {
      if (!OptionTextToCp932(program, value, "--sea", &options.sea_value)) return 2;
    } else if (argument == "--base-x") {
      if (!OptionTextToCp932(program, value, "--base-x", &options.base_x)) return 2;
    } else if (argument == "--base-z") {
      if (!OptionTextToCp932(program, value, "--base-z", &options.base_z)) return 2;
    } else if (argument == "--name") {
      parsed->name = value;
    } else {
      Fail(program, "unknown option '" + argument + "'\n" + usage);
      return 2;
    }
  }
  if (parsed->tiles.empty()) {
    Fail(program, std::string("no tile files given\n") + usage);
    return 2;
  }
  return 0;
}

}  // namespace tolven
