// The mesh outputs of a tolven-convert built without PROJ: they say so instead of failing oddly.
#include <cstdio>
#include <string>

#include "cli/mesh_command.h"

namespace tolven::cli {

int RunMeshCommand(const std::vector<std::string>&) {
  std::fprintf(stderr,
               "tolven-convert: this build has no true-scale outputs (--format): it was built "
               "without PROJ\n");
  return 2;
}

}  // namespace tolven::cli
