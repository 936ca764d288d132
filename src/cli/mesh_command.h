// The command line of tolven-convert's true-scale outputs (--format, or an output's extension
// that names one): its options read into an export request for the room in src/convert.
#pragma once

#include <string>
#include <vector>

#include "convert/fgd_input.h"

namespace tolven::cli {

// Whether the command line asks for a mesh output: one of the options only mesh outputs take
// (--format, --scale, --crs, --origin, --elevation, --sea-as, --fill-missing, --max-tiles,
// --mesh, --solid, --preview, --preview-size, --split, --skip-existing, and FGD DEM input's
// --resolution, --bbox, --step)
// stands before any "--", or
// an input is FGD DEM data (a folder of it included; a folder of 50 m tiles is none). An output
// whose extension names a true-scale format also makes one (the front end asks the table).
inline bool IsMeshCommand(const std::vector<std::string>& arguments) {
  // The options first: looking at the inputs' content opens every one of them.
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    for (const char* option :
         {"--format", "--scale", "--crs", "--origin", "--elevation", "--sea-as", "--fill-missing",
          "--max-tiles", "--mesh", "--solid", "--resolution", "--bbox", "--step", "--preview",
          "--preview-size", "--split", "--skip-existing"}) {
      const std::string name(option);
      if (argument == name || argument.rfind(name + "=", 0) == 0) return true;
    }
  }
  return convert::NamesFgdInput(arguments);
}

// Whether this build has the mesh outputs and FGD DEM input; without them RunMeshCommand refuses
// every command line it is given.
bool MeshOutputsAvailable();

// Runs the mesh output; returns the exit status (0 done, 1 failed or interrupted, 2 bad usage or
// refused input).
int RunMeshCommand(const std::vector<std::string>& arguments);

}  // namespace tolven::cli
