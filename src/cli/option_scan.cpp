/*
 * Splits a command line into options and operands in the GNU manner, driven by a table of option
 * specs. ScanOptions walks the arguments from left to right, looks up each name, finds its value
 * and passes both to the caller's apply function. The first error ends the walk and is returned,
 * but options already applied and operands already collected stay.
 */
#include "cli/option_scan.h"

#include "text/message_catalog.h"

namespace tolven::cli {
namespace {

const OptionSpec* FindLong(std::span<const OptionSpec> specs, std::string_view name,
                           std::string* error) {
  const OptionSpec* found = nullptr;
  int matches = 0;
  for (const OptionSpec& entry : specs) {
    // An exact name wins at once, even when it also begins a longer one: --format is found
    // although --formats exists, while --form fits both and is ambiguous.
    if (entry.name == name) return &entry;
    if (entry.name.substr(0, name.size()) == name) {  // GNU: unambiguous prefixes work
      found = &entry;
      ++matches;
    }
  }
  if (matches == 1) return found;
  *error =
      matches == 0 ? Tr("unknown option '--%s'", {name}) : Tr("ambiguous option '--%s'", {name});
  return nullptr;
}

const OptionSpec* FindShort(std::span<const OptionSpec> specs, char name) {
  for (const OptionSpec& entry : specs) {
    if (entry.short_name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string ScanOptions(
    std::span<const OptionSpec> specs, const std::vector<std::string>& arguments,
    const std::function<std::string(std::string_view name, const std::string& value)>& apply,
    std::vector<std::string>& operands) {
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is an operand or a value, never an option, and so is an empty argument.
    if (options_end || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    const OptionSpec* option = nullptr;
    std::string value;
    bool has_value = false;
    std::string error;
    if (argument[1] == '-') {
      const std::size_t equals = argument.find('=');
      // Both dashes come before any equals sign, so equals - 2 cannot wrap: --crs=6677 has it at 5
      // and yields the three letters "crs".
      option = FindLong(
          specs, argument.substr(2, equals == std::string::npos ? equals : equals - 2), &error);
      if (option == nullptr) return error;
      if (equals != std::string::npos) {
        if (!option->takes_value) {
          return Tr("option '--%s' takes no value", {option->name});
        }
        value = argument.substr(equals + 1);
        has_value = true;
      }
    } else {
      // Letters may be grouped: -qo out.dxf applies q inside the loop, then o takes the next
      // argument, and -qoout.dxf means the same. The last option of a group is left to the shared
      // call below, so it is applied once.
      for (std::size_t at = 1; at < argument.size(); ++at) {
        option = FindShort(specs, argument[at]);
        if (option == nullptr) return Tr("unknown option '-%s'", {argument.substr(at, 1)});
        if (option->takes_value) {
          if (at + 1 < argument.size()) {
            value = argument.substr(at + 1);
            has_value = true;
          }
          break;
        }
        if (at + 1 < argument.size()) {  // a flag grouped with what follows
          error = apply(option->name, "");
          if (!error.empty()) return error;
        }
      }
    }
    // An empty value after "=" counts as given. Otherwise the next argument is taken whatever it
    // looks like, which lets "-o -" and "--origin -5,10" work.
    if (option->takes_value && !has_value) {
      if (i + 1 >= arguments.size()) {
        return Tr("option '--%s' needs a value", {option->name});
      }
      value = arguments[++i];
    }
    error = apply(option->name, value);
    if (!error.empty()) return error;
  }
  return "";
}

}  // namespace tolven::cli
