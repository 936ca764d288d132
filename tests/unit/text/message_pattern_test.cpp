// The core's English messages shown in Japanese: a pattern's holes filled at the message's site,
// and the English looked up when it is shown, whole or as a pattern with its parts in the holes.
#include "text/message_pattern.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "text/message_catalog.h"
#include "text/message_text.h"

namespace tolven {
namespace {

TEST(FillHoles, FillsEachHoleInOrderOrByItsNumber) {
  struct Case {
    const char* name;
    const char* pattern;
    std::string expected;
  };
  const Case cases[] = {
      {"in order", "%s x %s points", "3 x 4 points"},
      {"by number", "%2$s rows, %1$s wanted", "4 rows, 3 wanted"},
      {"a hole without its part is left empty", "%s, %s and %s", "3, 4 and "},
      {"other percent signs stay", "100% of %s, %d", "100% of 3, %d"},
      {"no hole", "broken ZIP file", "broken ZIP file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillHoles(c.pattern, {"3", "4"}), c.expected) << c.name;
  }
}

// The catalog's own entries, under the Japanese locale and under an English one.
class ShownInLanguageTest : public ::testing::Test {
 protected:
  static void Choose(const char* locale) {
    setenv("LC_ALL", locale, 1);
    SelectMessageLanguage();
  }
  void TearDown() override { Choose("C"); }
};

TEST_F(ShownInLanguageTest, FindsTheEntryWholeOrAsAPatternWithItsParts) {
  struct Case {
    const char* name;
    std::string english, japanese;
  };
  const Case cases[] = {
      {"whole", "broken ZIP file", "ZIPファイルが壊れています"},
      {"a hole at the start", "'5339340x' is no third-mesh code (8 digits)",
       "'5339340x'は3次メッシュコード（8桁）ではありません"},
      {"a hole in the middle, its part with the pattern's own characters",
       "--datum-grid my: grids.par: cannot be opened", "--datum-grid my: grids.par: 開けません"},
      {"a hole at the end", "envelope does not match mesh 53394500",
       "範囲（Envelope）がメッシュ53394500と合いません"},
      {"two holes apart by a space", "startPoint 3 4 lies outside the grid",
       "startPoint 3 4が格子の外にあります"},
      {"parts placed in the translation's order", "the grid ended after 5 of 150 rows",
       "格子が150行のうち5行で終わりました"},
      {"a part that is a message itself", "not an FGD DEM file (neither XML nor ZIP)",
       "FGD DEMファイルではありません（XMLでもZIPでもありません）"},
      {"a library's reason after the message", "PROJ cannot use X: unknown projection",
       "PROJでXを使えません: unknown projection"},
      {"no entry", "a text no catalog holds", "a text no catalog holds"},
      {"a hole needs a part", "envelope does not match mesh ", "envelope does not match mesh "},
      {"a joint of the catalog is no message", "; 5 m", "; 5 m"},
      {"Japanese stays", "ZIPファイルが壊れています", "ZIPファイルが壊れています"},
  };
  Choose("ja_JP.UTF-8");
  for (const Case& c : cases) EXPECT_EQ(ShownInLanguage(c.english), c.japanese) << c.name;
  Choose("C");
  for (const Case& c : cases) EXPECT_EQ(ShownInLanguage(c.english), c.english) << c.name;
}

// A message line: the core's text and our own reason in Japanese, the path as it is; the system's
// reasons are the C library's and stay as it gave them.
TEST_F(ShownInLanguageTest, AMessageLineShowsItsTextAndOurReasonInTheLanguage) {
  const UserMessage ours{"broken ZIP file", "a.zip", "entry shorter than its recorded size"};
  const UserMessage system{"cannot read the file", "b.xml", "Input/output error"};
  Choose("ja_JP.UTF-8");
  EXPECT_EQ(MessageLineUtf8(ours),
            "ZIPファイルが壊れています: a.zip: ZIPの中のファイルが記録された大きさより短くなって"
            "います");
  EXPECT_EQ(MessageLineUtf8(system), "ファイルを読み込めません: b.xml: Input/output error");
  Choose("C");
  EXPECT_EQ(MessageLineUtf8(ours), "broken ZIP file: a.zip: entry shorter than its recorded size");
  EXPECT_EQ(MessageLineUtf8(system), "cannot read the file: b.xml: Input/output error");
}

}  // namespace
}  // namespace tolven
