// The export room as a front end other than the command line fills it: in process, with its
// texts in cp932 as the dialog holds them, through a host of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/export.h"
#include "convert/formats.h"
#include "host/batch_host.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace tolven::convert {
namespace {

const std::string kRidge = std::string(TOLVEN_SOURCE_DIR) + "/samples/ridge-2x2";

// A host that records what the export tells it of its progress.
class CountingHost : public BatchHost {
 public:
  void BeginProgress(long long total, std::function<std::uint64_t()>) override { total_ = total; }
  void DeltaProgressPos(int delta) override { position_ += delta; }
  long long total_ = 0;
  long long position_ = 0;
};

// The same file as the command line writes for the same options (its texts typed in UTF-8), the
// progress ending where the export said it would, and the facts of the file.
TEST(ExportRoom, ARequestWithCp932TextsWritesWhatTheCommandLineWrites) {
  testing::TempDir dir;
  const char kNameCp932[] = "\x96\x6b\x94\xf6\x8d\xaa";  // 北尾根
  struct Case {
    const char* format;  // --format name; "" for the dialog's DXF
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"", {"--surface", "bezier", "--density", "1/4"}},
      {"", {"--density", "1/2"}},
      {"dxf", {"--density", "1/4"}},
      {"glb", {"--density", "1/4"}},
  };
  for (const Case& c : cases) {
    ExportRequest request;
    request.inputs = {kRidge};
    request.format = c.format[0] == '\0' ? &DialogDxf() : FormatNamed(c.format);
    request.output = (dir.path() / "room.out").string();
    request.texts_in_cp932 = true;
    request.name = kNameCp932;
    request.density = c.options.back() == "1/4" ? Density::kEveryFourth : Density::kEverySecond;
    if (c.options.front() == "--surface") request.surface_type = SurfaceType::kBezierMesh;
    CountingHost host;
    const ExportOutcome outcome = RunExport(request, host);
    ASSERT_EQ(outcome.end, ExportEnd::kDone) << c.format << ": " << outcome.message;
    EXPECT_TRUE(outcome.notes.empty()) << c.format;
    EXPECT_GT(host.total_, 0) << c.format;
    EXPECT_EQ(host.position_, host.total_) << c.format;
    const std::string bytes = testing::ReadFileBytes(request.output);
    EXPECT_EQ(outcome.facts.bytes, bytes.size()) << c.format;

    const std::string reference = (dir.path() / "cli.out").string();
    std::vector<std::string> arguments = c.options;
    if (c.format[0] != '\0') arguments.insert(arguments.begin(), {"--format", c.format});
    arguments.insert(arguments.end(), {"-q", "--name", "北尾根", "-o", reference, kRidge});
    const testing::ProgramOutcome cli = testing::RunProgram(TOLVEN_CONVERT_PATH, arguments);
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_TRUE(bytes == testing::ReadFileBytes(reference)) << c.format;
  }
}

// A request the format cannot meet is refused before anything is written, from the table.
TEST(ExportRoom, AnOptionTheFormatDoesNotTakeIsRefusedByTheTable) {
  testing::TempDir dir;
  ExportRequest request;
  request.inputs = {kRidge};
  request.output = (dir.path() / "x.obj").string();
  request.format = FormatNamed("obj");
  request.options_given = kSolidOption;
  request.solid = 10;
  BatchHost host;
  const ExportOutcome outcome = RunExport(request, host);
  EXPECT_EQ(outcome.end, ExportEnd::kRefused);
  EXPECT_EQ(outcome.message, "--solid applies to --format stl only");
  EXPECT_FALSE(std::filesystem::exists(request.output));
}

}  // namespace
}  // namespace tolven::convert
