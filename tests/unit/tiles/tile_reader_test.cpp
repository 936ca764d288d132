#include "tiles/tile_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tiles/row_line.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_selection.h"
#include "tiles/tile_set.h"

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

// Going back to the start gives the same lines again, whatever the first reads reached (here
// past the end of each case's data).
TEST_P(ReadingRulesTest, RewindGivesTheSameLinesAgain) {
  const ReadCase& c = GetParam();
  TempDir dir;
  auto reader = TileLineReader::Open(dir.Write("t.mem", c.bytes), nullptr);
  ASSERT_NE(reader, nullptr);
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_TRUE(reader->ReadLine(line));
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines) << "pass " << pass;
    ASSERT_TRUE(reader->Rewind());
  }
}

// A tile-sized file, rewound after a few lines (still in the first read), after many (read
// since), and at its end: each time the lines start over from the header.
TEST(RewindTest, StartsOverFromAnywhereInTheFile) {
  std::string bytes = "header\r\n";
  std::vector<std::string> lines = {"header"};
  for (int l = 0; l < 200; ++l) {
    lines.push_back(std::to_string(l) + std::string(1000, static_cast<char>('a' + l % 26)));
    bytes += lines.back() + "\r\n";
  }
  TempDir dir;
  auto reader = TileLineReader::Open(dir.Write("t.mem", bytes), nullptr);
  ASSERT_NE(reader, nullptr);
  std::string line;
  for (const int read_before : {0, 3, 40, 201, 3}) {
    for (int i = 0; i < read_before; ++i)
      ASSERT_TRUE(i % 2 ? reader->SkipLine() : reader->ReadLine(line));
    ASSERT_TRUE(reader->Rewind()) << read_before;
    for (int i = 0; i <= 200; ++i) {
      ASSERT_TRUE(reader->ReadLine(line));
      ASSERT_EQ(line, lines[static_cast<std::size_t>(i)])
          << read_before << " lines, then line " << i;
    }
    ASSERT_TRUE(reader->ReadLine(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(reader->Rewind());
  }
}

TEST(ReadingRulesTest, CrLfSplitAcrossTheReadBufferIsOneLineEnd) {
  // The reader fills 64 KiB at a time: put the CR as the last byte of the first fill.
  const std::string first(64 * 1024 - 1, 'x');
  const auto lines = ReadLines(first + "\r\nnext\r\n", 3);
  // The long line comes back as its head and tail (no CR at its end).
  EXPECT_EQ(lines[0], std::string(kLineHeadBytes + kLineTailBytes, 'x'));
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
  EXPECT_FALSE(reader->Rewind());  // a failed stream is opened again instead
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

namespace tolven {
namespace {

// What the readers take from a line: its map name, its fields at bytes 9 + 5k (the Shade link),
// and its rightmost 1000 bytes (a RowLine). A long line must give the same as the whole line.
void ExpectSameForEveryReader(const std::string& whole, const std::string& kept) {
  EXPECT_EQ(MapNameOfHeader(kept), MapNameOfHeader(whole));
  for (std::size_t k = 0; k < kValuesPerLine; ++k) {
    ASSERT_EQ(DataLineField(kept, k), DataLineField(whole, k)) << k;
  }
  std::string kept_row, whole_row;
  AppendToRowLine(kept_row, kept);
  AppendToRowLine(whole_row, whole);
  EXPECT_EQ(kept_row, whole_row);
}

TEST(LongLinesTest, KeepOnlyTheHeadAndTheTailThatTheReadersUse) {
  // Every byte differs from its neighbours, so a shifted stretch would show.
  const auto pattern = [](std::size_t length, std::size_t seed) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('!' + (i * 7 + seed) % 90);
    return text;
  };
  const std::size_t kKept = kLineHeadBytes + kLineTailBytes;
  const struct {
    const char* name;
    std::size_t length;
    std::string end;  // the line end
  } cases[] = {
      {"DataLine", 1009, "\r\n"},       {"AtTheBound", kKept, "\r\n"},
      {"OneOver", kKept + 1, "\r\n"},   {"TwoBuffers", 2 * 64 * 1024 + 3, "\r\n"},
      {"FiveMegabytes", 5 << 20, "\n"}, {"UnendedAtTheEnd", 200 * 1024, ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string header = pattern(c.length, 1);
    const std::string data = pattern(c.length, 2);
    // A file whose last line has no line end holds that one line only.
    const std::string path =
        dir.Write("long.mem", c.end.empty() ? header : header + c.end + data + c.end + "after\r\n");
    auto reader = TileLineReader::Open(path, nullptr);
    ASSERT_NE(reader, nullptr);
    std::string line;
    for (const std::string* whole : {&header, &data}) {
      ASSERT_TRUE(reader->ReadLine(line)) << c.name;
      EXPECT_EQ(line.size(), std::min(whole->size(), kKept)) << c.name;
      EXPECT_EQ(line.substr(0, kLineHeadBytes), whole->substr(0, kLineHeadBytes)) << c.name;
      EXPECT_EQ(line.substr(line.size() - std::min(line.size(), kLineTailBytes)),
                whole->substr(whole->size() - std::min(whole->size(), kLineTailBytes)))
          << c.name;
      ExpectSameForEveryReader(*whole, line);
      if (c.end.empty()) break;
    }
    ASSERT_TRUE(reader->ReadLine(line));
    EXPECT_EQ(line, c.end.empty() ? "" : "after") << c.name;
  }
}

TEST(LongLinesTest, SkippedLinesAreBoundedToo) {
  TempDir dir;
  const std::string path = dir.Write(
      "long.mem", std::string(3 << 20, 'h') + "\r\n" + std::string(3 << 20, 's') + "\r\nnext\r\n");
  auto reader = TileLineReader::Open(path, nullptr);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->SkipLine());
  EXPECT_TRUE(reader->SkipLine());
  std::string line;
  EXPECT_TRUE(reader->ReadLine(line));
  EXPECT_EQ(line, "next");
}

// Anything that is not a regular file is refused at the open, and the open never waits: a FIFO
// with no writer would block a plain open forever.
TEST(OpenTest, OnlyRegularFilesAndDirectoriesOpen) {
  TempDir dir;
  const std::string regular = dir.Write("533945.mem", "header\r\n");
  const std::string fifo = (dir.path() / "fifo.mem").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = (dir.path() / "link.mem").string();
  std::filesystem::create_symlink(regular, link);
  const std::string link_to_fifo = (dir.path() / "fifo-link.mem").string();
  std::filesystem::create_symlink(fifo, link_to_fifo);
  const struct {
    std::string path;
    int error;  // 0: opens
  } cases[] = {
      {regular, 0},
      {link, 0},
      {dir.path().string(), 0},  // opens; its first read fails (EISDIR)
      {fifo, kNotRegularFile},
      {link_to_fifo, kNotRegularFile},
      {"/dev/zero", kNotRegularFile},
      {"/dev/null", kNotRegularFile},
      {(dir.path() / "absent").string(), ENOENT},
  };
  for (const auto& c : cases) {
    if (c.path.rfind("/dev/", 0) == 0 && !std::filesystem::exists(c.path)) continue;
    int error = 12345;
    auto reader = TileLineReader::Open(c.path, &error);
    EXPECT_EQ(reader != nullptr, c.error == 0) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  // The message names the file and says what is wrong with it.
  const UserMessage message = TileOpenFailure(fifo, kNotRegularFile);
  EXPECT_EQ(message.text, tile_messages::kNotARegularFile);
  EXPECT_EQ(message.path, fifo);
  EXPECT_EQ(TileOpenFailure(fifo, ENOENT).text, tile_messages::kCannotOpenTile);
}

}  // namespace
}  // namespace tolven
