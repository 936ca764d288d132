// Text across the window layer's edge: cp932 to the toolkit and back, keeping what can be kept.
#include "gui/wx_text.h"

#include <gtest/gtest.h>

#include "gui/main_window.h"
#include "text/cp932.h"

namespace tolven::gui {
namespace {

struct ToCp932Case {
  const char* label;
  const char* typed;  // UTF-8, as the user typed it
  std::string cp932;
  bool lossless;
};

void PrintTo(const ToCp932Case& c, std::ostream* out) { *out << c.label; }

class ToCp932Test : public ::testing::TestWithParam<ToCp932Case> {};

TEST_P(ToCp932Test, KeepsEveryConvertibleCharacter) {
  const ToCp932Case& c = GetParam();
  bool lossless = !c.lossless;
  EXPECT_EQ(ToCp932(wxString::FromUTF8(c.typed), &lossless), c.cp932);
  EXPECT_EQ(lossless, c.lossless);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToCp932Test,
    ::testing::Values(ToCp932Case{"Ascii", "-9999", "-9999", true},
                      ToCp932Case{"Empty", "", "", true},
                      ToCp932Case{"Japanese", "北尾根", "\x96\x6b\x94\xf6\x8d\xaa", true},
                      ToCp932Case{"HalfWidthKana", "ﾃﾞｰﾀ", "\xc3\xde\xb0\xc0", true},
                      // One character cp932 lacks costs that character only, not the whole text.
                      ToCp932Case{"EmojiInside", "山😀谷", "\x8e\x52?\x92\x4a", false},
                      ToCp932Case{"Hangul", "a한b", "a?b", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FromCp932Test, ShowsBrokenSequencesAsReplacementCharacters) {
  // A map name cut inside a double-byte character, and a byte that begins no character.
  const wxString cut = FromCp932(std::string("\x96\x6b\x94", 3));
  EXPECT_EQ(cut.utf8_string(), "北\xEF\xBF\xBD");
  const wxString stray = FromCp932("a\xa0z");
  EXPECT_EQ(stray.length(), 3u);
  EXPECT_EQ(stray[0], 'a');
  EXPECT_EQ(stray[2], 'z');
}

TEST(FromCp932Test, RoundTripsEveryTextOfTheDialog) {
  for (const char* text :
       {"オプションの指定が不正です", "Shadeが起動していない", "ﾃﾞｰﾀ密度", "名前："}) {
    const std::string cp932 = Utf8ToCp932(text);
    EXPECT_EQ(FromCp932(cp932).utf8_string(), text);
    EXPECT_EQ(ToCp932(FromCp932(cp932)), cp932);
  }
}

TEST(FileSystemTextTest, KeepsPathsAsTheFileSystemSpellsThem) {
  const std::string path = "/tmp/地図/533945.mem";
  EXPECT_EQ(ToFileSystem(FromFileSystem(path)), path);
  // A name that is not valid UTF-8 still shows rather than vanishing.
  EXPECT_FALSE(FromFileSystem("/tmp/\xff.mem").empty());
}

}  // namespace
}  // namespace tolven::gui

namespace tolven::gui {
namespace {

TEST(DefaultDxfExtensionTest, IsAddedOnlyToANameWithoutExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/terrain", "/home/u/terrain.dxf"},
      {"/home/u/terrain.dxf", "/home/u/terrain.dxf"},
      {"/home/u/terrain.txt", "/home/u/terrain.txt"},  // an extension of the user's own is kept
      {"/home/u/terrain.", "/home/u/terrain.dxf"},
      {"/home/u.v/terrain", "/home/u.v/terrain.dxf"},  // a dot in a folder is no extension
      {"/home/u/.terrain", "/home/u/.terrain.dxf"},    // nor is the dot of a hidden name
      {"/home/u/", "/home/u/"},
  };
  for (const auto& [typed, saved] : cases) {
    EXPECT_EQ(WithDefaultDxfExtension(typed), saved) << typed;
  }
}

}  // namespace
}  // namespace tolven::gui
