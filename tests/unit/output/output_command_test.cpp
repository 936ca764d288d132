// tolven-convert's outputs as a user meets them: an output that would destroy one of the inputs
// however they were found, and a stop (Ctrl-C, SIGTERM, SIGHUP) while a pipe takes no bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

std::string Sample(const std::string& name) {
  return std::string(TOLVEN_SOURCE_DIR) + "/samples/" + name;
}

// Every file under dir, by its path from dir, so that a test sees nothing was added or lost.
std::vector<std::string> FilesUnder(const fs::path& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), dir).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

constexpr char kFgdXml[] = "FG-GML-5339-45-00-DEM5A-20161001.xml";
constexpr char kFgdZip[] = "FG-GML-533945-DEM5A-20161001.zip";
// The refusals of an output that is one of the inputs, as the C locale shows them.
constexpr char kIsFgdInput[] = "the output file is one of the FGD DEM files read";
constexpr char kIsTile[] = "the output file is one of the tile files read";

// An output that names one of the inputs, whether the user named it or a folder search found it
// (inside a ZIP too: the ZIP file is the input), is refused before anything is written: every
// file stays as it was and nothing is added beside it. An output in the folder that is no input
// (an earlier output) is written.
TEST(OutputCommand, AnOutputThatIsAnInputIsRefusedHoweverTheInputWasFound) {
  struct Case {
    const char* name;
    std::vector<std::string> inputs;  // under the test's folder
    std::string output;               // under it too
    const char* message;              // nullptr: converted
    std::string named;                // the input the message names
  };
  const std::string xml = std::string("d/sub/") + kFgdXml;
  const std::string zip = std::string("d/sub/") + kFgdZip;
  const Case cases[] = {
      {"XML named", {xml}, xml, kIsFgdInput, xml},
      {"ZIP named", {zip}, zip, kIsFgdInput, zip},
      {"XML in the folder",
       {"d"},
       std::string("d/") + kFgdXml,
       kIsFgdInput,
       std::string("d/") + kFgdXml},
      {"XML in a subfolder", {"d"}, xml, kIsFgdInput, xml},
      {"ZIP in a subfolder", {"d"}, zip, kIsFgdInput, zip},
      {"link to an XML in a subfolder", {"d"}, "link.xml", kIsFgdInput, xml},
      {"tile named", {"533945.mem"}, "533945.mem", kIsTile, "533945.mem"},
      {"no input, in the folder", {"d"}, "d/earlier.obj", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path top = dir.path();
    fs::create_directories(top / "d/sub");
    fs::copy_file(Sample("fgd/") + kFgdXml, top / xml);
    fs::copy_file(Sample("fgd/") + kFgdZip, top / zip);
    fs::copy_file(Sample("fgd/FG-GML-5339-45-01-DEM5A-20161001.xml"),
                  top / "d/FG-GML-5339-45-01-DEM5A-20161001.xml");
    fs::copy_file(Sample("fgd/") + kFgdXml, top / "d" / kFgdXml);
    fs::copy_file(Sample("ridge-2x2/533945.mem"), top / "533945.mem");
    dir.Write("d/earlier.obj", "an earlier output");
    fs::create_symlink(top / xml, top / "link.xml");
    const std::vector<std::string> before = FilesUnder(top);
    std::vector<std::string> bytes_before;
    for (const std::string& file : before) bytes_before.push_back(ReadFileBytes(top / file));

    std::vector<std::string> arguments{"--format", "obj", "-q", "-o", (top / c.output).string()};
    for (const std::string& input : c.inputs) arguments.push_back((top / input).string());
    const ProgramOutcome outcome = RunProgram(TOLVEN_CONVERT_PATH, arguments);
    if (c.message == nullptr) {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(FilesUnder(top), before);
      EXPECT_NE(ReadFileBytes(top / c.output), "an earlier output");
      continue;
    }
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err,
              "tolven-convert: " + std::string(c.message) + ": " + (top / c.named).string() + "\n");
    EXPECT_EQ(FilesUnder(top), before);
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_TRUE(ReadFileBytes(top / before[i]) == bytes_before[i]) << before[i];
    }
  }
}

// Starts tolven-convert with its standard output into out (a descriptor) and its standard error
// into a file of dir.
pid_t StartWithOutput(const TempDir& dir, int out, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{TOLVEN_CONVERT_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const std::string err = (dir.path() / "stderr").string();
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(out, 1);
  ::dup2(err_fd, 2);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Waits up to a generous bound (no measure of the time it takes); -1 when it did not end.
int WaitUpTo(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 100; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// A reader that opened the pipe and takes nothing more: the writer's pipe fills and stays full.
// A stop then ends the output all the same, with the interrupted message and status 1, for each
// output into a FIFO and into standard output, and for each request to stop; and a FIFO that no
// reader ever opens, which the output waits for, ends the same way.
TEST(OutputCommand, AStopEndsAnOutputIntoAPipeThatTakesNoMore) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // before the output and the input
    std::string input;
    bool to_standard_output;
    const char* message;
    bool reader = true;  // the FIFO is open for reading
  };
  const std::string zip = Sample(std::string("fgd/") + kFgdZip);
  const Case cases[] = {
      {"OBJ into a FIFO", {"--format", "obj"}, zip, false, "the OBJ output is incomplete"},
      {"STL into a FIFO", {"--format", "stl"}, zip, false, "the STL output is incomplete"},
      {"glTF into a FIFO", {"--format", "glb"}, zip, false, "the glTF output is incomplete"},
      {"mesh DXF into a FIFO", {"--format", "dxf"}, zip, false, "the DXF output is incomplete"},
      {"OBJ into standard output", {"--format", "obj"}, zip, true, "the OBJ output is incomplete"},
      {"DXF of tiles into a FIFO",
       {"--surface", "bezier"},
       Sample("ridge-2x2/533935.mem"),
       false,
       "the DXF file is incomplete"},
      {"OBJ into a FIFO nobody opens",
       {"--format", "obj"},
       zip,
       false,
       "nothing was written",
       false},
      {"DXF of tiles into a FIFO nobody opens",
       {},
       Sample("ridge-2x2/533935.mem"),
       false,
       "nothing was written",
       false},
  };
  struct Signal {
    const char* name;
    int number;
  };
  for (const Case& c : cases) {
    for (const Signal signal :
         {Signal{"SIGINT", SIGINT}, Signal{"SIGTERM", SIGTERM}, Signal{"SIGHUP", SIGHUP}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + signal.name);
      TempDir dir;
      int reader = -1;
      int writer = -1;
      std::string output = "-";
      if (c.to_standard_output) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        reader = ends[0];
        writer = ends[1];
      } else {
        output = (dir.path() / "pipe").string();
        ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
        if (c.reader) reader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK);
        writer = ::open("/dev/null", O_WRONLY);
      }
      ASSERT_TRUE(reader >= 0 || !c.reader);
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.end(), {"-q", "-o", output, c.input});
      const pid_t pid = StartWithOutput(dir, writer, arguments);
      ::close(writer);
      // Until the pipe is full and stays so (or, with no reader, the output waits for one).
      int pending = 0;
      if (!c.reader) ::usleep(500000);
      for (int i = 0; c.reader && i < 3000; ++i) {
        ::usleep(10000);
        const int now = ::ioctl(reader, FIONREAD, &pending) == 0 ? pending : 0;
        if (now > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
          ::usleep(200000);
          if (::ioctl(reader, FIONREAD, &pending) == 0 && pending == now) break;
        }
      }
      ::kill(pid, signal.number);
      const int status = WaitUpTo(pid, 30);
      if (reader >= 0) ::close(reader);
      EXPECT_EQ(status, 1);
      const std::string shown = c.to_standard_output ? "" : ": " + output;
      EXPECT_EQ(ReadFileBytes(dir.path() / "stderr"),
                "tolven-convert: interrupted; " + std::string(c.message) +
                    (std::string(c.message).starts_with("the DXF file") ? shown : "") + "\n");
    }
  }
}

}  // namespace
}  // namespace tolven::testing
