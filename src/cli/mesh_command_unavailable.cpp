// The mesh outputs of a tolven-convert built without PROJ: they say so instead of failing oddly.
#include <cstdio>
#include <string>

#include "cli/mesh_command.h"

namespace tolven::cli {

bool IsMeshCommand(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    for (const char* option : {"--format", "--scale", "--crs", "--origin", "--elevation",
                               "--sea-as", "--fill-missing", "--mesh", "--solid"}) {
      const std::string name(option);
      if (argument == name || argument.rfind(name + "=", 0) == 0) return true;
    }
  }
  return false;
}

int RunMeshCommand(const std::vector<std::string>&) {
  std::fprintf(stderr,
               "tolven-convert: this build has no true-scale outputs (--format): it was built "
               "without PROJ\n");
  return 2;
}

}  // namespace tolven::cli
