#include "fgd/input_kind.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>

#include "support/temp_dir.h"
#include "tiles/tiles_ahead.h"

namespace tolven::fgd {
namespace {

using namespace std::string_literals;

// How the mesh command tells an input (cli's IsFgdInput with tiles ahead): a regular file is
// opened as a tile and the tile reader's first bytes are looked at.
bool SniffedThroughTheTileReader(const std::string& path, TilesAhead& ahead) {
  const InputPath kind = KindOfInputPath(path);
  if (kind != InputPath::kFile) return kind == InputPath::kFolder;
  const auto head = ahead.OpenAhead(path);
  return head.has_value() && LooksLikeFgdHead(*head);
}

// The tile reader's first bytes (cut at a Ctrl-Z) tell every input as the file's own bytes do.
TEST(InputKindTest, TheTileReadersFirstBytesTellAsTheFileDoes) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool fgd;
  };
  const Case cases[] = {
      {"xml", "<?xml version=\"1.0\"?><Dataset/>", true},
      {"xml after a byte order mark and spaces", "\xEF\xBB\xBF \r\n\t<Dataset/>", true},
      {"zip", "PK\x03\x04"s + std::string(60, '\x1a'), true},
      {"empty zip", "PK\x05\x06"s + std::string(18, '\0'), true},
      {"tile", "533945  50m-mesh\r\n53394500 100  100\r\n", false},
      {"xml past the first 64 bytes", std::string(70, ' ') + "<Dataset/>", false},
      {"ctrl-z before the xml", "  \x1a<Dataset/>", false},
      {"empty", "", false},
      // Not read as tiles, so that the FGD reader names what they are.
      {"utf-16 xml", "\xFF\xFE<\0?\0x\0m\0l\0"s, true},
      {"utf-16 big-endian xml", "\xFE\xFF\0<\0?"s, true},
      {"utf-16 xml without a byte order mark", "<\0?\0x\0m\0l\0"s, true},
      {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF<?xml version=\"1.0\"?>", true},
      {"windows program", "MZ\x90\0\x03\0\0\0"s, true},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write(std::string(c.name) + ".in", c.bytes);
    TilesAhead ahead;
    EXPECT_EQ(LooksLikeFgdInput(path), c.fgd) << c.name;
    EXPECT_EQ(SniffedThroughTheTileReader(path, ahead), c.fgd) << c.name;
  }
  // An empty file is FGD input by its name alone; a tile's name keeps it a tile.
  for (const auto& [name, fgd] : {std::pair{"empty.xml", true}, std::pair{"EMPTY.ZIP", true},
                                  std::pair{"533945.mem", false}}) {
    const std::string path = dir.Write(name, "");
    EXPECT_EQ(LooksLikeFgdInput(path), fgd) << name;
    EXPECT_EQ(LooksLikeFgdFile("", path), fgd) << name;
  }
  TilesAhead ahead;
  EXPECT_TRUE(SniffedThroughTheTileReader(dir.path().string(), ahead));  // a folder
  EXPECT_EQ(KindOfInputPath((dir.path() / "absent").string()), InputPath::kOther);
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(KindOfInputPath(fifo), InputPath::kOther);  // never opened: it would wait for a writer
  EXPECT_FALSE(LooksLikeFgdInput(fifo));
}

}  // namespace
}  // namespace tolven::fgd
