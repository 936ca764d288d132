// Running one of the programs as a user runs it: no shell, its standard output and error kept.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tolven::testing {

struct ProgramOutcome {
  int status = -1;  // the exit status, 128 + the signal that ended it, or -1 if it never ran
  std::string out, err;
};

// Starts program with arguments, its standard output and error going to files in dir; -1 when it
// cannot be started.
pid_t StartProgram(const TempDir& dir, const std::string& program,
                   const std::vector<std::string>& arguments);
// Waits for a program StartProgram started in dir and collects what it printed.
ProgramOutcome WaitForProgram(const TempDir& dir, pid_t pid);
// Both, in a directory of its own.
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tolven::testing
