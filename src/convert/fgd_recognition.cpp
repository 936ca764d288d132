// Recognising FGD DEM input on a command line, by content only: the first bytes of each input,
// before the XML and ZIP readers (and the libraries they load) are needed at all.
#include <optional>
#include <string_view>

#include "convert/fgd_input.h"
#include "convert/tile_folders.h"
#include "fgd/input_kind.h"
#include "platform/command_line.h"
#include "tiles/tiles_ahead.h"

namespace tolven::convert {

#ifdef TOLVEN_WITH_FGD
bool FgdInputAvailable() { return true; }
#else
bool FgdInputAvailable() { return false; }
#endif

// By content alone, in every build: one without the FGD readers still tells such input apart,
// to refuse it rather than convert an XML or ZIP file as a 50 m tile. A folder is searched for
// DEM files unless it is one of 50 m tiles.
bool IsFgdInput(const std::string& path) {
  if (fgd::KindOfInputPath(path) == fgd::InputPath::kFolder) return !IsTileFolder(path);
  return fgd::LooksLikeFgdInput(path);
}
bool IsFgdInput(const std::string& path, TilesAhead& tiles) {
  switch (fgd::KindOfInputPath(path)) {
    case fgd::InputPath::kFolder:
      return !IsTileFolder(path);
    case fgd::InputPath::kOther:
      return false;
    case fgd::InputPath::kFile:
      break;
  }
  // The tile reader's first bytes end at a Ctrl-Z byte, which neither a ZIP's first four bytes
  // nor an XML file's first character can be: they tell the same as the file's raw bytes.
  const std::optional<std::string_view> head = tiles.OpenAhead(path);
  return head.has_value() && fgd::LooksLikeFgdFile(*head, path);
}

bool NamesFgdInput(const std::vector<std::string>& arguments) {
  return !FgdInputNamed(arguments).empty();
}

std::string FgdInputNamed(const std::vector<std::string>& arguments) {
  // The options of either front end that take their value as the next argument.
  static const char* const kTakesValue[] = {
      "--format",     "--scale", "--crs",  "--origin",    "--elevation", "--sea-as", "--mesh",
      "--solid",      "--sea",   "--name", "--output",    "--density",   "--ratio",  "--surface",
      "--resolution", "--bbox",  "--step", "--max-tiles", "-o"};
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!options_end && argument == "--") {
      options_end = true;
      continue;
    }
    if (!options_end && argument.size() >= 2 && argument[0] == '-') {
      for (const char* option : kTakesValue) {
        if (argument == option) ++i;
      }
      continue;
    }
    // The arguments are UTF-8; the file functions take the path in the system's form (an input
    // the code page cannot hold is refused as such later, not taken for FGD input here).
    if (std::string native; platform::NativePath(argument, &native) && IsFgdInput(native))
      return argument;
  }
  return {};
}

}  // namespace tolven::convert
