// tolven-convert-mesh: the true-scale mesh outputs of tolven-convert (--format and FGD DEM input),
// which tolven-convert runs in its own place when its command line asks for them.
#include "cli/mesh_command.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
  tolven::platform::UseUtf8Terminal();
  return tolven::cli::RunMeshCommand(tolven::platform::Utf8Arguments(argc, argv));
}
