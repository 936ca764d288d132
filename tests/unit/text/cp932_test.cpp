#include "text/cp932.h"

#include <gtest/gtest.h>

namespace tolven {
namespace {

struct Case {
  const char* name;
  std::string cp932;
  std::string utf8;
  bool lossless;
};

class Cp932ToUtf8Test : public ::testing::TestWithParam<Case> {};

TEST_P(Cp932ToUtf8Test, KeepsEveryConvertibleCharacter) {
  bool lossless = !GetParam().lossless;
  EXPECT_EQ(Cp932ToUtf8(GetParam().cp932, &lossless), GetParam().utf8);
  EXPECT_EQ(lossless, GetParam().lossless);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cp932ToUtf8Test,
    ::testing::Values(
        Case{"Ascii", "533945.mem", "533945.mem", true},
        Case{"Kanji", "\x96\x6b\x94\xf6\x8d\xaa", "北尾根", true},
        Case{"FullWidthSpace", "\x81\x40", "\u3000", true},
        Case{"HalfWidthKatakana", "\xc3\xde\xb0\xc0", "ﾃﾞｰﾀ", true},
        // A map name cut at byte 77 can end in a lone lead byte: the rest still converts.
        Case{"BrokenLastCharacter", "\x96\x6b\x94", "北\xEF\xBF\xBD", false},
        Case{"InvalidInMiddle", "a\x80z", "a\xEF\xBF\xBDz", false}),
    [](const auto& info) { return info.param.name; });

TEST(Utf8ToCp932Test, ConvertsJapaneseAndMarksWhatCp932CannotHold) {
  bool lossless = false;
  EXPECT_EQ(Utf8ToCp932("地形 terrain", &lossless), "\x92\x6e\x8c\x60 terrain");
  EXPECT_TRUE(lossless);
  // An emoji and a Hangul syllable have no cp932 form; the characters around them are kept.
  EXPECT_EQ(Utf8ToCp932("山😀川한", &lossless), "\x8e\x52?\x90\xec?");
  EXPECT_FALSE(lossless);
}

// ASCII is the same bytes in both encodings, control characters and the backslash and tilde
// included (cp932 is Microsoft's table, not the yen-sign variant).
TEST(Utf8ToCp932Test, AsciiIsTheSameBytesBothWays) {
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
  bool lossless = false;
  EXPECT_EQ(Utf8ToCp932(ascii, &lossless), ascii);
  EXPECT_TRUE(lossless);
  lossless = false;
  EXPECT_EQ(Cp932ToUtf8(ascii, &lossless), ascii);
  EXPECT_TRUE(lossless);
  // One character past ASCII and the whole text goes through the converter.
  EXPECT_EQ(Utf8ToCp932(ascii + "山", &lossless), ascii + "\x8e\x52");
  EXPECT_EQ(Cp932ToUtf8(ascii + "\x8e\x52", &lossless), ascii + "山");
}

// A path as the file functions give it (UTF-8 on POSIX, cp932 on Windows) reads the same shown
// directly or from inside a core text; 表 and ソ hold 0x5C, the path separator, as second byte.
TEST(FileSystemTextTest, PathsReadTheSameDirectlyAndInsideCoreText) {
  const std::string utf8 = "/tmp/日本/表ソ/a.xml";
#ifdef _WIN32
  const std::string native = Utf8ToCp932(utf8);
#else
  const std::string native = utf8;
#endif
  EXPECT_EQ(FileSystemTextToUtf8(native), utf8);
  EXPECT_EQ(FileSystemTextToCp932(native), "/tmp/\x93\xfa\x96\x7b/\x95\x5c\x83\x5c/a.xml");
  EXPECT_EQ(Cp932ToUtf8("refused: " + FileSystemTextToCp932(native)), "refused: " + utf8);
}

TEST(Utf8ToCp932Test, RoundTripsTheDialogTexts) {
  for (const char* text : {"ファイル", "図名", "処理中止", "ﾃﾞｰﾀ密度", "ベジェ曲面"}) {
    bool lossless = false;
    EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932(text, &lossless)), text);
    EXPECT_TRUE(lossless) << text;
  }
}

}  // namespace
}  // namespace tolven
