// The Japanese catalog against the core's own Japanese texts: every text the dialog shows and the
// command line prints has its English, so that no message is Japanese under an English locale.
#include "text/message_catalog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dxf/dxf_messages.h"
#include "mesh/mesh_messages.h"
#include "options/conversion_options.h"
#include "text/cp932.h"
#include "tiles/tile_messages.h"

namespace tolven {
namespace {

// True for an empty text too. The cast matters where char is signed: a byte such as 0xE5 would be
// -27 there and pass as less than 0x80.
bool IsAscii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// One row of the table: the name only labels a failure, and cp932 is a std::string so that a
// constant joined with a sample part owns its bytes.
struct CoreText {
  const char* name;
  std::string cp932;
};

// The same table goes through three states: no language chosen, English, Japanese. The first loop
// needs SelectMessageLanguage not to have run yet, so it has to stay ahead of both selections.
TEST(MessageCatalog, EveryCoreTextHasItsEnglishAndItsJapaneseStaysAsItIs) {
  // Texts that end in a variable part carry a sample, as in kMissingMesh + "533945", so the lookup
  // has to cope with more than the bare constant. The kDoubtfulTile row joins three reasons with
  // their opening, separators and closing; a single piece left in Japanese makes the whole row
  // fail the ASCII check.
  const CoreText texts[] = {
      {"kTooManyTiles", tile_messages::kTooManyTiles},
      {"kBadTileName", tile_messages::kBadTileName},
      {"kTilesInSeveralFolders", tile_messages::kTilesInSeveralFolders},
      {"kMissingMesh", std::string(tile_messages::kMissingMesh) + "533945"},
      {"kDuplicateMesh", std::string(tile_messages::kDuplicateMesh) + "533945"},
      {"kCannotOpenTile", tile_messages::kCannotOpenTile},
      {"kCannotReadTile", tile_messages::kCannotReadTile},
      {"kNoTiles", tile_messages::kNoTiles},
      {"kOutputIsTile", tile_messages::kOutputIsTile},
      {"kNotAMeshCode", tile_messages::kNotAMeshCode},
      {"kNotARegularFile", tile_messages::kNotARegularFile},
      {"kDoubtfulTile", std::string(tile_messages::kDoubtfulTile) + tile_messages::kDoubtsOpen +
                            tile_messages::kNoDataLines + tile_messages::kDoubtSeparator +
                            tile_messages::kHeaderNotItsMesh + tile_messages::kDoubtSeparator +
                            tile_messages::kFieldsNotNumbers + tile_messages::kDoubtsClose},
      {"kMoreDoubtfulTiles",
       std::string(tile_messages::kMoreDoubtfulTiles) + "3" + tile_messages::kMoreDoubtfulTilesEnd},
      {"kInvalidOptionsMessage", kInvalidOptionsMessage},
      {"kCannotCreateDxf", dxf_messages::kCannotCreateDxf},
      {"kCannotWriteDxf", dxf_messages::kCannotWriteDxf},
      {"kDxfNotReplaced", dxf_messages::kDxfNotReplaced},
      {"kDxfNotCreated", dxf_messages::kDxfNotCreated},
      {"kDxfLeftBehind", dxf_messages::kDxfLeftBehind},
      {"kCannotCreate", mesh_messages::kCannotCreate},
      {"kCannotWrite", mesh_messages::kCannotWrite},
      {"kNotReplaced", mesh_messages::kNotReplaced},
      {"kNotCreated", mesh_messages::kNotCreated},
      {"kLeftBehind", mesh_messages::kLeftBehind},
      {"kOutputIsFgdInput", mesh_messages::kOutputIsFgdInput},
  };
  // Before a language is chosen (the window programs never choose), nothing changes.
  for (const CoreText& text : texts) {
    const std::string utf8 = Cp932ToUtf8(text.cp932);
    EXPECT_EQ(CoreTextShown(utf8), utf8) << text.name;
  }
  // LC_ALL outranks LC_MESSAGES and LANG, so the locale of the machine running the test does not
  // matter; the final 1 replaces a value already set.
  setenv("LC_ALL", "C", 1);
  SelectMessageLanguage();
  for (const CoreText& text : texts) {
    const std::string shown = CoreTextShown(Cp932ToUtf8(text.cp932));
    // This catches a missing translation, not a wrong one: Japanese left in the text has bytes
    // from 0x80 up.
    EXPECT_TRUE(IsAscii(shown)) << text.name << ": " << shown;
  }
  // One text is compared word for word, which also shows that the mesh number survives behind the
  // translated part.
  EXPECT_EQ(CoreTextShown(Cp932ToUtf8(std::string(tile_messages::kMissingMesh) + "533945")),
            "the tiles do not form a rectangle of neighbouring meshes; missing mesh: 533945");
  // Going back from English shows that a later selection replaces the earlier one.
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  SelectMessageLanguage();
  for (const CoreText& text : texts) {
    const std::string utf8 = Cp932ToUtf8(text.cp932);
    EXPECT_EQ(CoreTextShown(utf8), utf8) << text.name;
  }
  // The environment belongs to the whole process, so the variable must not outlive this test.
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace tolven
