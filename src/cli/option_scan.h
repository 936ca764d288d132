// The GNU-style reading of a command line that every tolven-convert command shares: long options
// and any unambiguous prefix of them, "--name=value" or "--name value", short options grouped
// ("-qo out.dxf") with an attached value ("-oout.dxf"), and "--" ending the options.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolven::cli {

struct OptionSpec {
  std::string_view name;  // the long name, without "--"
  char short_name;        // 0 when none
  bool takes_value;
};

// Calls apply(long name, value) for every option in order (value "" for one that takes none);
// a non-empty result of apply ends the reading as the error. Every other argument, "-" alone
// included, goes to operands. Returns "" or a one-line usage error.
std::string ScanOptions(
    std::span<const OptionSpec> specs, const std::vector<std::string>& arguments,
    const std::function<std::string(std::string_view name, const std::string& value)>& apply,
    std::vector<std::string>& operands);

}  // namespace tolven::cli
