// tolven-convert's messages in the locale's language: each kind of message the program prints,
// run for real under the C locale, an English one and the Japanese one. English and Japanese
// texts are both checked in full, the Japanese of the core's messages as the dialog has it.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace tolven::testing {
namespace {

// Ends in a slash, so a tile's file name can be appended to it directly.
const std::string kRidge = std::string(TOLVEN_SOURCE_DIR) + "/samples/ridge-2x2/";

// One locale to run the program under; japanese picks which of a case's two expected texts applies
// there.
struct Locale {
  const char* name;
  bool japanese;
};
// The Japanese locale has to stay third: the last test takes it as kLocales[2]. C and en_US.UTF-8
// both expect the English text, so a locale that is merely not C must not change a message.
constexpr Locale kLocales[] = {{"C", false}, {"en_US.UTF-8", false}, {"ja_JP.UTF-8", true}};

// The program run under locale (LC_ALL and LANG both name it).
ProgramOutcome RunUnder(const Locale& locale, const std::vector<std::string>& arguments) {
  // The locale goes into this process's own environment, since RunProgram is handed only a path
  // and arguments. LC_ALL outranks LANG and the single LC_ variables, so a setting of the
  // developer's shell cannot win over it.
  setenv("LC_ALL", locale.name, 1);
  setenv("LANG", locale.name, 1);
  ProgramOutcome outcome = RunProgram(TOLVEN_CONVERT_PATH, arguments);
  // Not a restore of earlier values: after every run LC_ALL is C and LANG is unset, whatever they
  // were before.
  setenv("LC_ALL", "C", 1);
  unsetenv("LANG");
  return outcome;
}

// What the C library says of errno_value under locale, as the program should pass it on.
std::string SystemReason(const Locale& locale, int errno_value) {
  // Both names are copied into strings, because a later setlocale call may overwrite the text its
  // returned pointer refers to.
  const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
  const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
  // LC_MESSAGES chooses the language and LC_CTYPE the character encoding the text comes out in, so
  // Japanese needs both. Where the locale is not installed, setlocale fails and changes nothing,
  // and the reason comes back in the language already in force.
  std::setlocale(LC_MESSAGES, locale.name);
  std::setlocale(LC_CTYPE, locale.name);
  // Copied before the locale is put back, as strerror's buffer belongs to the C library and may be
  // reused.
  std::string reason = std::strerror(errno_value);
  // The test process returns to its former locale, which the last test relies on when it calls
  // strerror directly for comparison.
  std::setlocale(LC_MESSAGES, messages.c_str());
  std::setlocale(LC_CTYPE, ctype.c_str());
  return reason;
}

// Text without a newline is returned whole: find then gives npos, which substr takes as up to the
// end.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// One command line with what it must print in either language. The label is more than a trace: the
// first test adds the system's reason to cases whose label starts with "write error".
struct MessageCase {
  const char* what;
  std::vector<std::string> arguments;
  // Chooses the one stream that is compared; the first test does not check the other.
  bool on_standard_output;
  int status;
  std::string english, japanese;  // the whole first line, or with contains, a line it holds
  bool contains = false;
};

TEST(LocaleMessages, EachKindOfMessageFollowsTheLocale) {
  TempDir dir;
  // The folder "none" is never made, so creating the file fails with ENOENT, the errno value the
  // expected text is completed with.
  const std::string missing_folder = (dir.path() / "none" / "x.dxf").string();
  const std::vector<MessageCase> cases = {
      {"usage error",
       {"--bogus"},
       false,
       2,
       "tolven-convert: unknown option '--bogus'",
       "tolven-convert: 不明なオプション '--bogus'"},
      {"refusal of the core (the dialog's Japanese)",
       {"-o", (dir.path() / "x.dxf").string(), kRidge + "533945.mem", kRidge + "533945.mem"},
       false,
       2,
       "tolven-convert: two tiles of the same mesh: 533945",
       "tolven-convert: 同じメッシュのタイルが重複しています: 533945"},
      {"refusal of the command line",
       {"--format", "stl", "--solid", "10", "--sea-as", "hole", "-o", "x.stl",
        kRidge + "533945.mem"},
       false,
       2,
       "tolven-convert: --solid closes the surface: it cannot be combined with --sea-as hole",
       "tolven-convert: --solidは面を閉じます: --sea-as holeとは組み合わせられません"},
      {"write error with the system's reason",
       {"-o", missing_folder, kRidge + "533945.mem"},
       false,
       1,
       "tolven-convert: cannot create the DXF file: " + missing_folder + ": ",
       "tolven-convert: DXFファイルを作成できません: " + missing_folder + ": "},
      {"--list header",
       {"--list", kRidge + "533945.mem", kRidge + "533946.mem", kRidge + "533935.mem",
        kRidge + "533936.mem"},
       true,
       0,
       "2 rows x 2 columns, 4 tiles",
       "2行×2列、タイル4個"},
      {"PROJ note",
       {"--format", "dxf", "--crs", "EPSG:6677", "-q", "-o", (dir.path() / "cad.dxf").string(),
        kRidge + "533945.mem"},
       false,
       0,
       "tolven-convert: --datum-grid TKY2JGD.par applies GSI's parameters between the Tokyo "
       "datum and JGD2000 instead, the official method",
       "tolven-convert: --datum-grid "
       "TKY2JGD.parを使うと、代わりに国土地理院の公式の方法で日本測地系とJGD2000の間のパラメーター"
       "を適用します",
       true},
      {"--help",
       {"--help"},
       true,
       0,
       "Usage: tolven-convert [OPTION]... -o OUT.dxf TILE...",
       "使い方: tolven-convert [オプション]... -o 出力.dxf タイル..."},
  };
  // Seven cases under three locales make 21 runs. The exit status expected is the same in each
  // locale; only the text differs.
  for (const Locale& locale : kLocales) {
    for (const MessageCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " under " + locale.name);
      const ProgramOutcome outcome = RunUnder(locale, c.arguments);
      EXPECT_EQ(outcome.status, c.status) << outcome.err;
      const std::string& printed = c.on_standard_output ? outcome.out : outcome.err;
      std::string expected = locale.japanese ? c.japanese : c.english;
      // The table's text for this case stops after the path and ": ", as the reason depends on the
      // machine's C library. Under C the line ends in "No such file or directory".
      if (std::string(c.what).starts_with("write error")) expected += SystemReason(locale, ENOENT);
      // A contains case may have other lines before its own, so the text is sought anywhere, with
      // a newline to fix where it ends. The other cases must match the first line exactly, and
      // later lines are left unchecked.
      if (c.contains) {
        EXPECT_NE(printed.find(expected + "\n"), std::string::npos) << printed;
      } else {
        EXPECT_EQ(FirstLine(printed), expected);
      }
    }
  }
}

// The core's messages written in English (the FGD reader's, the datum grids', the georeference's,
// the raster writers'): the English bytes as they are under C and en_US, Japanese under ja_JP,
// the parts a message was composed of (paths, numbers, a reason that is a message itself) in
// their places.
TEST(LocaleMessages, TheCoresEnglishMessagesFollowTheLocale) {
  TempDir dir;
  const std::string fgd = std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd/";
  const std::string jgd2011 = fgd + "FG-GML-5339-45-00-DEM5A-20161001.xml";
  const std::string jgd2024 = fgd + "FG-GML-5339-45-10-DEM5A-20250601.xml";
  const std::string empty = dir.Write("empty.xml", "");
  // A mesh without a height (its tuple list one point of no data): nothing for a heightmap.
  std::string no_heights = ReadFileBytes(jgd2011);
  // 15 is the length of the opening tag, so list is the first byte after it. The replacement below
  // runs up to the closing tag and leaves both tags in place.
  const std::size_t list = no_heights.find("<gml:tupleList>") + 15;
  no_heights.replace(list, no_heights.find("</gml:tupleList>") - list, "\nデータなし,-9999.\n");
  const std::string no_heights_path = dir.Write("no-heights.xml", no_heights);
  const std::string header = "JGD2000-TokyoDatum Ver.2.1.2\nMeshCode dB(sec) dL(sec)\n";
  // Only mesh 53394511 is given. The grid's first point lies in 53394590 and needs that corner
  // with 53394591, 53395500 and 53395501, so none is found and the nested message results.
  const std::string one = dir.Write("one.par", header + "53394511 1.0 2.0\n");
  // The same bytes as one.par under another name: each file is good alone, and giving both is what
  // is refused.
  const std::string copy = dir.Write("copy.par", header + "53394511 1.0 2.0\n");
  const std::string twice = dir.Write("twice.par", header + "53394511 1.0 2.0\n53394511 1.0 2.0\n");
  // A stem only; each case adds the extension of its format.
  const std::string out = (dir.path() / "out").string();
  const std::vector<MessageCase> cases = {
      {"FGD refusal with its reason in parentheses",
       {"--format", "stl", "-o", out + ".stl", empty},
       false,
       2,
       "tolven-convert: not an FGD DEM file (an empty file): " + empty,
       "tolven-convert: FGD DEMファイルではありません（空のファイル）: " + empty},
      {"mixed datums",
       {"--format", "stl", "-o", out + ".stl", jgd2011, jgd2024},
       false,
       2,
       "tolven-convert: mixed datums in one mosaic: " + jgd2011 + " is on JGD2011, " + jgd2024 +
           " on JGD2024; convert the meshes of each datum apart",
       "tolven-convert: つなぎ合わせるメッシュの測地系が混在しています: " + jgd2011 +
           "はJGD2011、" + jgd2024 + "はJGD2024です。測地系ごとにメッシュを分けて変換してください"},
      {"datum grid error with a message in its last part",
       {"--format", "obj", "--crs", "EPSG:6677", "--datum-grid", twice, "-o", out + ".obj",
        kRidge + "533945.mem"},
       false,
       2,
       "tolven-convert: --datum-grid " + twice +
           " line 4: mesh 53394511 given again (first on line 3)",
       "tolven-convert: --datum-grid " + twice +
           "の4行目: メッシュ53394511が重複しています（最初は3行目）"},
      {"CRS refusal of two holes",
       {"--format", "obj", "--crs", "EPSG:6677", "--datum-grid", one, "--datum-grid", copy, "-o",
        out + ".obj", kRidge + "533945.mem"},
       false,
       2,
       "tolven-convert: --datum-grid " + one + " and " + copy +
           " make the same change of datum: give one",
       "tolven-convert: --datum-grid " + one + "と" + copy +
           "は同じ測地系の変換です: 1つだけ指定してください"},
      {"CRS refusal nesting messages two deep",
       {"--format", "obj", "--crs", "EPSG:6677", "--datum-grid", one, "-o", out + ".obj",
        kRidge + "533945.mem"},
       false,
       2,
       "tolven-convert: no datum parameter for the point at 35.7497917 N 139.6253125 E (Tokyo "
       "datum, row 1, column 1 of the grid): Tokyo datum to JGD2000: 35.7497917 N 139.6253125 E "
       "lies in third mesh 53394590, whose corner parameters 53394590, 53394591, 53395500, "
       "53395501 are not in " +
           one + "; --datum-grid moves no point by another method",
       "tolven-convert: 35.7497917 N 139.6253125 E（日本測地系、格子の1行1列）の点に測地系変換"
       "のパラメーターがありません: 日本測地系からJGD2000への変換: 35.7497917 N 139.6253125 "
       "Eは3次メッシュ53394590にあり、その隅のパラメーター53394590, 53394591, 53395500, "
       "53395501が" +
           one + "にありません。--datum-gridではほかの方法で点を動かしません"},
      {"raster refusal",
       {"--format", "png", "-o", out + ".png", no_heights_path},
       false,
       2,
       "tolven-convert: nothing to write: no point of the grid has a height",
       "tolven-convert: 書き込むものがありません: 格子のどの点にも標高がありません"},
  };
  for (const Locale& locale : kLocales) {
    for (const MessageCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " under " + locale.name);
      const ProgramOutcome outcome = RunUnder(locale, c.arguments);
      EXPECT_EQ(outcome.status, c.status) << outcome.err;
      // Each case here is a refusal read from standard error by its first line, so
      // on_standard_output and contains have no effect in this table.
      EXPECT_EQ(FirstLine(outcome.err), locale.japanese ? c.japanese : c.english);
    }
  }
}

// Under the Japanese locale the system's reasons are the C library's Japanese, not its English:
// the program sets its message locale.
TEST(LocaleMessages, SystemReasonsAreJapaneseUnderTheJapaneseLocale) {
  const std::string japanese = SystemReason(kLocales[2], ENOENT);
  // Both texts being equal means the Japanese locale or its translations are absent, and the check
  // below would prove nothing about the program.
  if (japanese == std::strerror(ENOENT)) GTEST_SKIP() << "no Japanese locale or libc-l10n here";
  TempDir dir;
  const ProgramOutcome outcome = RunUnder(
      kLocales[2], {"-o", (dir.path() / "none" / "x.dxf").string(), kRidge + "533945.mem"});
  // The colon before and the newline after require the reason to close its line, with nothing
  // added behind it.
  EXPECT_NE(outcome.err.find(": " + japanese + "\n"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace tolven::testing
