// The mesh outputs run as a program of their own, tolven-convert-mesh: it links PROJ, expat and
// libzip (about forty libraries that take longer to load than a small DXF export takes to
// write), so the plain DXF command starts without them and hands a mesh command line over
// whole, by exec, to the program that has them.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_text.h"
#include "cli/mesh_command.h"

namespace tolven::cli {
namespace {

// The folder of the running program, from the kernel (never from PATH or argv[0]).
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? "." : program.substr(0, slash == 0 ? 1 : slash);
}

// Beside this program in a build tree, else where the installation puts it relative to bin/.
std::string MeshProgramPath() {
  const std::string folder = ProgramFolder();
  const std::string beside = folder + "/" TOLVEN_MESH_PROGRAM;
  if (access(beside.c_str(), X_OK) == 0) return beside;
  return folder + "/" TOLVEN_MESH_PROGRAM_FROM_BIN "/" TOLVEN_MESH_PROGRAM;
}

}  // namespace

int RunMeshCommand(const std::vector<std::string>& arguments) {
  const std::string program = MeshProgramPath();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  const int error = errno;
  Fail("the true-scale outputs (--format) are not installed: cannot run " + program + ": " +
       std::strerror(error));
  return 2;
}

}  // namespace tolven::cli
