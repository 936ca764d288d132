/*
 * Runs a program with posix_spawn and gathers its exit status and output. The child writes to the
 * files stdout and stderr in a directory, and WaitForProgram reads them back, so both calls must
 * be given the same directory.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tolven::testing {

pid_t StartProgram(const TempDir& dir, const std::string& program,
                   const std::vector<std::string>& arguments) {
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of all, which must not change or go away before the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir.path() / "stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir.path() / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns an error number rather than setting pid, so pid is put back to -1 for
  // WaitForProgram to recognise.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

ProgramOutcome WaitForProgram(const TempDir& dir, pid_t pid) {
  ProgramOutcome outcome;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return outcome;  // status -1: it never ran
  // A program ended by signal 11 gives 128 + 11 = 139.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read only after waitpid, when the child has finished writing.
  outcome.out = ReadFileBytes(dir.path() / "stdout");
  outcome.err = ReadFileBytes(dir.path() / "stderr");
  return outcome;
}

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  TempDir dir;
  return WaitForProgram(dir, StartProgram(dir, program, arguments));
}

}  // namespace tolven::testing
