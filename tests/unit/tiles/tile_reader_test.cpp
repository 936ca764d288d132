#include "tiles/tile_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tiles/row_line.h"

namespace tolven {
namespace {

using testing::TempDir;
using namespace std::string_literals;

// Reads `count` lines from a file holding bytes.
std::vector<std::string> ReadLines(std::string_view bytes, int count) {
  TempDir dir;
  auto reader = TileLineReader::Open(dir.Write("t.mem", bytes), nullptr);
  EXPECT_NE(reader, nullptr);
  std::vector<std::string> lines;
  std::string line;
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(reader->ReadLine(line));
    lines.push_back(line);
  }
  return lines;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // what successive reads give
};

class ReadingRulesTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRulesTest, GivesTheLinesOfTextModeReading) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(ReadLines(c.bytes, static_cast<int>(c.lines.size())), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingRulesTest,
    ::testing::Values(ReadCase{"CrLf", "head\r\nab\r\ncd\r\n", {"head", "ab", "cd", ""}},
                      ReadCase{"LfOnly", "head\nab\ncd\n", {"head", "ab", "cd", ""}},
                      ReadCase{"LoneCrStaysInTheLine", "a\rb\r\nc\r\r\n", {"a\rb", "c\r", ""}},
                      ReadCase{"LastLineWithoutLineEnd", "a\r\nbc", {"a", "bc", ""}},
                      ReadCase{"CtrlZEndsTheFile",
                               "a\r\nb\x1a"
                               "c\r\nd\r\n",
                               {"a", "b", "", ""}},
                      ReadCase{"CtrlZAtLineStart",
                               "a\r\n\x1a"
                               "b\r\n",
                               {"a", "", ""}},
                      ReadCase{"PastTheEndGivesEmptyLines", "only\r\n", {"only", "", "", ""}},
                      ReadCase{"EmptyFile", "", {"", ""}},
                      ReadCase{"BytesKeptAsTheyStand",
                               "\x96\x6b\x81\x40 \t\0x\r\n"s,
                               {"\x96\x6b\x81\x40 \t\0x"s, ""}}),
    [](const auto& info) { return info.param.name; });

TEST(ReadingRulesTest, CrLfSplitAcrossTheReadBufferIsOneLineEnd) {
  // The reader fills 64 KiB at a time: put the CR as the last byte of the first fill.
  const std::string first(64 * 1024 - 1, 'x');
  const auto lines = ReadLines(first + "\r\nnext\r\n", 3);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], "");
}

TEST(ReadingRulesTest, LineEndedByCtrlZRightAfterTheLastDataLineKeepsAll1009Bytes) {
  const std::string data_line = "533945199" + std::string(1000, '5');
  const auto lines = ReadLines("header\r\n" + data_line + "\x1a", 3);
  EXPECT_EQ(lines[1].size(), 1009u);
  EXPECT_EQ(lines[2], "");
}

TEST(ReadingRulesTest, MissingFileReportsItsErrno) {
  TempDir dir;
  int error = 0;
  EXPECT_EQ(TileLineReader::Open((dir.path() / "absent.mem").string(), &error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

TEST(ReadingRulesTest, ReadErrorIsReportedAndSticky) {
  // Reading a directory fails with EISDIR on Linux: a medium failure, not an end of file.
  TempDir dir;
  auto reader = TileLineReader::Open(dir.path().string(), nullptr);
  ASSERT_NE(reader, nullptr);
  std::string line = "stale";
  EXPECT_FALSE(reader->ReadLine(line));
  EXPECT_EQ(line, "");
  EXPECT_TRUE(reader->failed());
  EXPECT_EQ(reader->error(), EISDIR);
  EXPECT_FALSE(reader->SkipLine());
}

TEST(FieldsTest, DataLineFieldsSitAfterTheNineBytePrefix) {
  std::string line = "533945000";
  for (int k = 0; k < 200; ++k) line += std::to_string(10000 + k);  // five digits each
  ASSERT_EQ(line.size(), 1009u);
  EXPECT_EQ(DataLineField(line, 0), "10000");
  EXPECT_EQ(line.substr(9, 5), "10000");
  EXPECT_EQ(DataLineField(line, 199), "10199");
  EXPECT_EQ(line.substr(1004, 5), "10199");
  EXPECT_EQ(DataLineField(line, 200), "");
  EXPECT_EQ(DataLineField(line.substr(0, 1006), 199), "10");  // straddles the end
}

TEST(FieldsTest, RowLineJoinsTheRightmost1000BytesOfEachTile) {
  std::string row;
  const std::string west = "PREFIX--0" + std::string(1000, 'a');
  const std::string middle = "PREFIX--1" + std::string(1000, 'b');
  const std::string east = "PREFIX--2" + std::string(1000, 'c');
  for (const auto* line : {&west, &middle, &east}) AppendToRowLine(row, *line);
  EXPECT_EQ(row.size(), 3000u);
  EXPECT_EQ(RowLineValue(row, 199), "aaaaa");
  EXPECT_EQ(RowLineValue(row, 200), "bbbbb");  // field 0 of the middle tile, at byte 1000
  EXPECT_EQ(RowLineValue(row, 400), "ccccc");
  EXPECT_EQ(RowLineValue(row, 600), "");
}

TEST(FieldsTest, ShortAndMissingTileLinesShiftTheValuesEastOfThem) {
  std::string row;
  AppendToRowLine(row, "12345");  // a short line is taken whole
  AppendToRowLine(row, "");       // a missing line adds nothing
  AppendToRowLine(row, "XXXXXXXXX" + std::string(1000, 'e'));
  EXPECT_EQ(row.size(), 1005u);
  EXPECT_EQ(RowLineValue(row, 0), "12345");
  EXPECT_EQ(RowLineValue(row, 1), "eeeee");
}

}  // namespace
}  // namespace tolven
