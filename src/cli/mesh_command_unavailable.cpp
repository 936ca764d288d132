// The mesh outputs of a tolven-convert built without PROJ (nor the FGD DEM readers): they say so
// instead of failing oddly, and FGD DEM input, told apart by its first bytes, is refused rather
// than read as a 50 m tile.
#include <cstdio>
#include <string>

#include "cli/cli_text.h"
#include "cli/mesh_command.h"
#include "convert/fgd_input.h"
#include "fgd/input_kind.h"
#include "platform/command_line.h"

namespace tolven::cli {

bool MeshOutputsAvailable() { return false; }

int RunMeshCommand(const std::vector<std::string>& arguments) {
  const std::string input = convert::FgdInputNamed(arguments);
  if (input.empty()) {
    Fail("this build has no true-scale outputs (--format): it was built without PROJ");
  } else if (std::string native; platform::NativePath(input, &native) &&
                                 fgd::KindOfInputPath(native) == fgd::InputPath::kFolder) {
    Fail("'" + input +
         "' is a folder: this build reads 50 m tiles only, named one by one (it was built "
         "without the true-scale outputs and FGD DEM input)");
  } else {
    Fail("'" + input +
         "' is FGD DEM data (an XML or ZIP file): this build converts 50 m tiles only (it was "
         "built without the true-scale outputs and FGD DEM input)");
  }
  return 2;
}

}  // namespace tolven::cli
