// tolven-convert as a user runs it: exit statuses, messages, outputs, standard output, Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"

namespace tolven::testing {
namespace {

using Outcome = ProgramOutcome;

const std::string kSamples = std::string(TOLVEN_SOURCE_DIR) + "/samples";

pid_t Start(const TempDir& dir, const std::vector<std::string>& arguments) {
  return StartProgram(dir, TOLVEN_CONVERT_PATH, arguments);
}
Outcome Wait(const TempDir& dir, pid_t pid) { return WaitForProgram(dir, pid); }
Outcome RunConvert(const std::vector<std::string>& arguments) {
  return RunProgram(TOLVEN_CONVERT_PATH, arguments);
}

// Runs tolven-convert with standard output going to stdout_path and files limited to
// file_size_limit bytes (0: no limit), as a full disk would limit them.
Outcome RunConvertLimited(const std::vector<std::string>& arguments, const std::string& stdout_path,
                          rlim_t file_size_limit = 0) {
  TempDir dir;
  std::vector<std::string> all{TOLVEN_CONVERT_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err_path = (dir.path() / "stderr").string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (file_size_limit != 0) {
      const struct rlimit limit = {file_size_limit, file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.err = ReadFileBytes(err_path);
  return outcome;
}

std::vector<std::string> NamesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kCoast = kSamples + "/coast-1x1/503366.mem";
std::vector<std::string> Ridge() {
  return {kSamples + "/ridge-2x2/533935.mem", kSamples + "/ridge-2x2/533946.mem",
          kSamples + "/ridge-2x2/533945.mem", kSamples + "/ridge-2x2/533936.mem"};
}

TEST(TolvenConvert, HelpVersionAndList) {
  const Outcome version = RunConvert({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tolven-convert 3.0\n");
  const Outcome help = RunConvert({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: tolven-convert"), std::string::npos);

  std::vector<std::string> list{"--list"};
  for (const std::string& tile : Ridge()) list.push_back(tile);
  const Outcome grid = RunConvert(list);
  EXPECT_EQ(grid.status, 0);
  EXPECT_EQ(grid.out,
            "2 rows x 2 columns, 4 tiles\n"
            "row 1 column 1  533945.mem  北尾根　　　　　　　\n"
            "row 1 column 2  533946.mem  西谷　　　　　　　　\n"
            "row 2 column 1  533935.mem  東沢　　　　　　　　\n"
            "row 2 column 2  533936.mem  南平　　　　　　　　\n"
            "name: 北尾根\n");
}

struct FailureCase {
  const char* label;
  std::vector<std::string> arguments;
  int status;
  std::string message;  // the first line of standard error
};

TEST(TolvenConvert, FailuresHaveAStatusAndOneLineSayingWhatAndWhere) {
  TempDir dir;
  const std::string out = (dir.path() / "out.dxf").string();
  const std::string missing = (dir.path() / "123456.mem").string();
  const FailureCase kCases[] = {
      {"unknown option", {"--bogus", kCoast}, 2, "tolven-convert: unknown option '--bogus'"},
      {"bad density",
       {"--density", "1/3", "-o", out, kCoast},
       2,
       "tolven-convert: --density must be 1/1, 1/2 or 1/4, not '1/3'"},
      {"invalid sea value",
       {"--sea", "1.5", "-o", out, kCoast},
       2,
       "tolven-convert: an option is invalid: --sea '1.5'"},
      {"name cp932 cannot hold",
       {"--name", "Ω€😀", "-o", out, kCoast},
       2,
       "tolven-convert: --name 'Ω€😀': a character has no cp932 form (Shift-JIS text only)"},
      {"gap in the rectangle",
       {"-o", out, Ridge()[0], Ridge()[1]},
       2,
       "tolven-convert: the tiles do not form a rectangle of neighbouring meshes; missing mesh: "
       "533945"},
      {"missing tile",
       {"-o", out, missing},
       1,
       "tolven-convert: cannot open the tile file: " + missing + ": No such file or directory"},
      {"output folder missing",
       {"-o", dir.path().string() + "/none/x.dxf", kCoast},
       1,
       "tolven-convert: cannot create the DXF file: " + dir.path().string() +
           "/none/x.dxf: No such file or directory"},
      {"full disk",
       {"-o", "/dev/full", kCoast},
       1,
       "tolven-convert: cannot write the DXF file; the file is incomplete: /dev/full: No space "
       "left "
       "on device"},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.label);
    const Outcome outcome = RunConvert(c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.message);
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(out));  // nothing was created for a refused command
}

TEST(TolvenConvert, ReadOnlyPlaceIsRefused) {
  TempDir dir;
  std::string place = (dir.path() / "locked").string();
  std::filesystem::create_directory(place);
  chmod(place.c_str(), 0555);
  const auto writable = [](const std::string& folder) {
    const std::string probe = folder + "/probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
  };
  if (writable(place)) place = "/sys";  // root ignores modes; /sys is mounted read-only
  if (writable(place)) GTEST_SKIP() << "no read-only place to write to";
  const Outcome outcome = RunConvert({"-o", place + "/x.dxf", kCoast});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(
      outcome.err.rfind("tolven-convert: cannot create the DXF file: " + place + "/x.dxf: ", 0), 0u)
      << outcome.err;
}

TEST(TolvenConvert, ConvertsSamplesToFilesAndToStandardOutput) {
  TempDir dir;
  const std::string file = (dir.path() / "coast.dxf").string();
  const Outcome to_file = RunConvert({"--density=1/4", "--surface=bezier", "-o", file, kCoast});
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.err, "");  // no terminal: no progress bar
  const std::string bytes = ReadFileBytes(file);
  const std::string end = "SEQEND\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);

  const Outcome to_stdout =
      RunConvert({"--density=1/4", "--surface=bezier", "-q", "-o", "-", kCoast});
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_TRUE(to_stdout.out == bytes);

  // The layer name is the map name cut at its first full-width space, as cp932; a given name is
  // converted from UTF-8, with its line breaks turned into spaces.
  std::vector<std::string> ridge{"--density=1/4", "-o", "-"};
  for (const std::string& tile : Ridge()) ridge.push_back(tile);
  EXPECT_NE(RunConvert(ridge).out.find("  8\r\n\x96\x6b\x94\xf6\x8d\xaa\r\n"), std::string::npos);
  ridge.insert(ridge.begin(), {"--name", "富士\n山"});
  const Outcome named = RunConvert(ridge);
  EXPECT_NE(named.out.find("  8\r\n\x95\x78\x8e\x6d \x8e\x52\r\n"), std::string::npos);
  EXPECT_EQ(named.err,
            "tolven-convert: warning: line breaks in the layer name are written as spaces\n");
}

// The interrupted file: the last vertex complete, then the trailer.
void ExpectInterruptedMeshFile(const std::string& out);

TEST(TolvenConvert, AFailedWriteToStandardOutputIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  std::vector<std::string> list{"--list"};
  for (const std::string& tile : Ridge()) list.push_back(tile);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"}, list}) {
    const Outcome outcome = RunConvertLimited(arguments, "/dev/full");
    EXPECT_EQ(outcome.status, 1) << arguments[0];
    EXPECT_EQ(outcome.err, "tolven-convert: cannot write to standard output: " +
                               std::string(std::strerror(ENOSPC)) + "\n")
        << arguments[0];
  }
  // A DXF file to standard output is named so.
  std::vector<std::string> convert{"-q", "-o", "-"};
  for (const std::string& tile : Ridge()) convert.push_back(tile);
  const Outcome outcome = RunConvertLimited(convert, "/dev/full");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "tolven-convert: cannot write the DXF file; the file is incomplete: standard output: " +
                std::string(std::strerror(ENOSPC)) + "\n");
}

// The output naming one of the tiles, by its own path, through a symbolic link or a hard link, is
// refused before anything is opened for writing.
TEST(TolvenConvert, AnOutputThatIsOneOfTheTilesIsRefused) {
  TempDir dir;
  std::vector<std::string> tiles;
  for (const std::string& tile : Ridge()) {
    tiles.push_back(
        dir.Write(std::filesystem::path(tile).filename().string(), ReadFileBytes(tile)));
  }
  const std::string bytes = ReadFileBytes(tiles[0]);
  std::filesystem::create_symlink(tiles[0], dir.path() / "soft.dxf");
  std::filesystem::create_hard_link(tiles[0], dir.path() / "hard.dxf");
  for (const std::string& out :
       {tiles[0], (dir.path() / "soft.dxf").string(), (dir.path() / "hard.dxf").string()}) {
    std::vector<std::string> arguments{"-q", "-o", out};
    arguments.insert(arguments.end(), tiles.begin(), tiles.end());
    const Outcome outcome = RunConvert(arguments);
    EXPECT_EQ(outcome.status, 2) << out;
    // The refusal of an output that is one of the tiles.
    EXPECT_EQ(outcome.err,
              "tolven-convert: the output file is one of the tile files read: " + tiles[0] + "\n")
        << out;
    EXPECT_EQ(ReadFileBytes(tiles[0]), bytes);
  }
}

// A failed write (here a file size limit, as a full disk) never costs the earlier file.
TEST(TolvenConvert, AFailedExportLeavesTheEarlierFileAsItWas) {
  TempDir dir;
  const std::string out = dir.Write("terrain.dxf", "an earlier export");
  std::vector<std::string> arguments{"-q", "-o", out};
  for (const std::string& tile : Ridge()) arguments.push_back(tile);
  const Outcome outcome =
      RunConvertLimited(arguments, (dir.path() / "stdout.txt").string(), 1 << 20);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "tolven-convert: "
            "cannot write the DXF file; the unfinished file was removed (the original file is "
            "kept): " +
                out + ": " + std::strerror(EFBIG) + "\n");
  EXPECT_EQ(ReadFileBytes(out), "an earlier export");
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"stdout.txt", "terrain.dxf"}));
}

TEST(TolvenConvert, SignalsLeaveAWellFormedIncompleteFile) {
  TempDir tiles;
  std::vector<std::string> arguments{"--surface=bezier", "-o"};
  TempDir run_dir;
  const std::string out = (run_dir.path() / "big.dxf").string();
  arguments.push_back(out);
  // An 8 x 8 grid: a Bezier mesh of more than 2 GiB, far longer than the test waits.
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const std::string code = "5339" + std::to_string(7 - row) + std::to_string(column);
      arguments.push_back(tiles.Write(code + ".mem", TileFileBytes(code, "M", [](int line, int k) {
                                        return ElevationField((line + k) % 100);
                                      })));
    }
  }
  // The export writes a new file beside big.dxf, which takes its name when the export ends.
  auto bytes_so_far = [&run_dir] {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(run_dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("big.dxf") || name.starts_with(".tolven-")) bytes += entry.file_size();
    }
    return bytes;
  };
  struct Signal {
    const char* name;
    int number;
  };
  for (const Signal signal :
       {Signal{"SIGINT", SIGINT}, Signal{"SIGTERM", SIGTERM}, Signal{"SIGHUP", SIGHUP}}) {
    SCOPED_TRACE(signal.name);
    std::filesystem::remove(out);
    const pid_t pid = Start(run_dir, arguments);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && bytes_so_far() < (1u << 22)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, signal.number);
    const Outcome outcome = Wait(run_dir, pid);
    EXPECT_EQ(outcome.status, 1);
    // A cut polygon mesh still declares its full size: the message says so, with the counts.
    EXPECT_TRUE(outcome.err.starts_with(
        "tolven-convert: interrupted; the DXF file ends properly, but its mesh is incomplete: "))
        << outcome.err;
    EXPECT_TRUE(
        outcome.err.ends_with(" of 23020804 vertices (CAD programs may refuse it): " + out + "\n"))
        << outcome.err;
    ExpectInterruptedMeshFile(out);
  }
}

// Hostile input, as a new user might give it: each case's status, the first line of standard
// error (its start, when it ends in a path or a reason) and whether the output was written.
TEST(TolvenConvert, HostileInputGetsAClearMessage) {
  TempDir dir;
  const std::string folder = dir.path().string();
  const std::string out = folder + "/out.dxf";
  const std::string fifo = folder + "/533945.mem";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);  // the read end is what <(cat tile) hands over
  const std::string substituted = "/dev/fd/" + std::to_string(pipe_ends[0]);
  const std::string empty = dir.Write("533946.mem", "");
  const std::string coast_copy = dir.Write("503366.mem", ReadFileBytes(kCoast));
  std::filesystem::create_directory(folder + "/set");
  const std::string not_mesh_a = dir.Write("set/533948.mem", ReadFileBytes(Ridge()[0]));
  const std::string not_mesh_b = dir.Write("set/533949.mem", ReadFileBytes(Ridge()[0]));
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    std::string message;  // the start of the first line of standard error; "" for none
    bool written;
  } cases[] = {
      {"fifo",
       {"-q", "-o", out, fifo},
       2,
       "tolven-convert: the tile file is not a regular file: " + fifo,
       false},
      {"process substitution",
       {"--list", substituted},
       2,
       "tolven-convert: the tile file is not a regular file: " + substituted,
       false},
      {"device",
       {"--list", "/dev/zero"},
       2,
       "tolven-convert: the tile file is not a regular file: /dev/zero",
       false},
      {"digits not a mesh code",
       {"--list", not_mesh_a, not_mesh_b},
       2,
       "tolven-convert: the digits of the tile file's name are no mesh code (the 5th and 6th "
       "digits are 0 to 7): " +
           not_mesh_a,
       false},
      {"ratio too large",
       {"--ratio", "1e308", "-o", out, kCoast},
       2,
       "tolven-convert: an option is invalid: --ratio '1e308' (the coordinates would not be "
       "finite)",
       false},
      {"ratio beyond any double",
       {"--ratio", "1e400", "-o", out, kCoast},
       2,
       "tolven-convert: an option is invalid: --ratio '1e400'",
       false},
      {"ratio inf reads as 0", {"--ratio", "inf", "-o", out, kCoast}, 0, "", true},
      {"ratio nan reads as 0", {"--ratio", "nan", "-o", out, kCoast}, 0, "", true},
      {"ratio hexadecimal reads as 0", {"--ratio", "0x10", "-o", out, kCoast}, 0, "", true},
      {"invalid UTF-8 name",
       {"--name", "a\xff", "-o", out, kCoast},
       2,
       "tolven-convert: --name 'a\ufffd': not valid UTF-8",
       false},
      {"invalid UTF-8 sea value",
       {"--sea", "\xc0\xaf", "-o", out, kCoast},
       2,
       "tolven-convert: --sea '\ufffd\ufffd': not valid UTF-8",
       false},
      {"control bytes in a usage error",
       {"--surface", "\x1b[2J", "-o", out, kCoast},
       2,
       "tolven-convert: --surface must be faces or bezier, not '\\x1b[2J'",
       false},
      {"empty tile",
       {"-q", "-o", out, empty},
       0,
       "tolven-convert: warning: the file does not look like a tile (no data lines, the header "
       "does not begin with the mesh code of the file's name): " +
           empty,
       true},
      {"empty tile, strict",
       {"--strict", "-q", "-o", out, empty},
       2,
       "tolven-convert: the file does not look like a tile (no data lines, the header does not "
       "begin with the mesh code of the file's name): " +
           empty,
       false},
      {"a tile, strict", {"--strict", "-q", "-o", out, coast_copy}, 0, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(out);
    const Outcome outcome = RunConvert(c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    const std::string first_line = outcome.err.substr(0, outcome.err.find('\n'));
    if (c.message.empty()) {
      EXPECT_EQ(outcome.err, "");
    } else {
      EXPECT_TRUE(first_line.starts_with(c.message)) << first_line;
    }
    EXPECT_EQ(std::filesystem::exists(out), c.written);
    if (c.written) {
      // No coordinate is ever written as inf or nan.
      const std::string bytes = ReadFileBytes(out);
      EXPECT_EQ(bytes.find("inf"), std::string::npos);
      EXPECT_EQ(bytes.find("nan"), std::string::npos);
    }
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// Files that look like no tile convert as the reading rules read them, with a warning that names
// them; the warning changes no byte of the output.
TEST(TolvenConvert, TileFieldsThatAreNoNumbersReadAsZero) {
  TempDir dir;
  // "  inf" and "  nan" fields, and hexadecimal: strtod alone would read inf, nan and 16.
  const auto field = [](int line, int k) {
    const char* texts[] = {"  inf", "  nan", " 0x10", "-inf ", " 1200"};
    return std::string(texts[(line + k) % 5]);
  };
  const std::string tile = dir.Write("503366.mem", TileFileBytes("503366", "Odd", field));
  for (const char* surface : {"faces", "bezier"}) {
    SCOPED_TRACE(surface);
    const Outcome outcome = RunConvert({"-q", "--surface", surface, "-o", "-", tile});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err,
              "tolven-convert: warning: the file does not look like a tile (elevations of the "
              "data lines are not numbers): " +
                  tile + "\n");
    EXPECT_EQ(outcome.out.find("inf"), std::string::npos);
    EXPECT_EQ(outcome.out.find("nan"), std::string::npos);
    // Every field reads as 0 m except "1200" (the first four bytes " 120": 120 m).
    EXPECT_NE(outcome.out.find(" 30\r\n0.000000\r\n"), std::string::npos);
    EXPECT_NE(outcome.out.find(" 30\r\n120000.000000\r\n"), std::string::npos);
    EXPECT_EQ(outcome.out.find(" 30\r\n16"), std::string::npos);
    // The same bytes with --strict refused, without it converted: the warning changed nothing.
    EXPECT_EQ(RunConvert({"-q", "--strict", "--surface", surface, "-o", "-", tile}).status, 2);
  }
}

// Map names and tile names can hold any byte: what is printed is escaped, valid UTF-8, and the
// layer lines hold spaces for the control bytes.
TEST(TolvenConvert, ControlBytesAndBrokenCharactersAreNeverPrintedRaw) {
  TempDir dir;
  const auto flat = [](int, int) { return std::string("  100"); };
  const std::string tile = dir.Write("503366.mem", TileFileBytes("503366", "Es\x1b[2Jc\x07", flat));
  const Outcome list = RunConvert({"--list", tile});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("  Es\\x1b[2Jc\\x07"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos);

  const Outcome converted = RunConvert({"-q", "-o", "-", tile});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(
      converted.err,
      "tolven-convert: warning: control characters in the layer name are written as spaces\n");
  // The 20 bytes of the map name, ESC and BEL as spaces.
  EXPECT_NE(converted.out.find("  8\r\nEs [2Jc " + std::string(12, ' ') + "\r\n"),
            std::string::npos);
  EXPECT_EQ(converted.out.find('\x1b'), std::string::npos);

  // A single tile of any name: its last ten bytes here begin inside the character 尾.
  const std::string split = dir.Write("尾根_.mem", ReadFileBytes(kCoast));
  const Outcome named = RunConvert({"--list", split});
  EXPECT_EQ(named.status, 0);
  EXPECT_NE(named.out.find("row 1 column 1  \ufffd\ufffd根_.mem  "), std::string::npos)
      << named.out;
}

// The same folder, however it is written, is one folder.
TEST(TolvenConvert, TheSameFolderWrittenTwoWaysIsOneFolder) {
  const std::string folder = kSamples + "/ridge-2x2";
  const std::vector<std::string> plain{"-q",
                                       "-o",
                                       "-",
                                       folder + "/533945.mem",
                                       folder + "/533946.mem",
                                       folder + "/533935.mem",
                                       folder + "/533936.mem"};
  const Outcome expected = RunConvert(plain);
  ASSERT_EQ(expected.status, 0);
  const Outcome mixed =
      RunConvert({"-q", "-o", "-", folder + "/./533945.mem", folder + "//533946.mem",
                  folder + "/533935.mem", folder + "/.//533936.mem"});
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_TRUE(mixed.out == expected.out);
}

void ExpectInterruptedMeshFile(const std::string& out) {
  ASSERT_TRUE(std::filesystem::exists(out));
  const auto size = std::filesystem::file_size(out);
  EXPECT_LT(size, 2'000'000'000u);
  std::FILE* file = std::fopen(out.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // The last vertex is complete, then the trailer follows.
  const std::string end = " 70\r\n64\r\n  0\r\nSEQEND\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  std::string tail(end.size(), '\0');
  std::fseek(file, -static_cast<long>(end.size()), SEEK_END);
  ASSERT_EQ(std::fread(tail.data(), 1, tail.size(), file), tail.size());
  std::fclose(file);
  EXPECT_EQ(tail, end);
}

}  // namespace
}  // namespace tolven::testing
