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

const std::string kRidge = std::string(TOLVEN_SOURCE_DIR) + "/samples/ridge-2x2/";

struct Locale {
  const char* name;
  bool japanese;
};
constexpr Locale kLocales[] = {{"C", false}, {"en_US.UTF-8", false}, {"ja_JP.UTF-8", true}};

// The program run under locale (LC_ALL and LANG both name it).
ProgramOutcome RunUnder(const Locale& locale, const std::vector<std::string>& arguments) {
  setenv("LC_ALL", locale.name, 1);
  setenv("LANG", locale.name, 1);
  ProgramOutcome outcome = RunProgram(TOLVEN_CONVERT_PATH, arguments);
  setenv("LC_ALL", "C", 1);
  unsetenv("LANG");
  return outcome;
}

// What the C library says of errno_value under locale, as the program should pass it on.
std::string SystemReason(const Locale& locale, int errno_value) {
  const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
  const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_MESSAGES, locale.name);
  std::setlocale(LC_CTYPE, locale.name);
  std::string reason = std::strerror(errno_value);
  std::setlocale(LC_MESSAGES, messages.c_str());
  std::setlocale(LC_CTYPE, ctype.c_str());
  return reason;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

struct MessageCase {
  const char* what;
  std::vector<std::string> arguments;
  bool on_standard_output;
  int status;
  std::string english, japanese;  // the whole first line, or with contains, a line it holds
  bool contains = false;
};

TEST(LocaleMessages, EachKindOfMessageFollowsTheLocale) {
  TempDir dir;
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
  for (const Locale& locale : kLocales) {
    for (const MessageCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " under " + locale.name);
      const ProgramOutcome outcome = RunUnder(locale, c.arguments);
      EXPECT_EQ(outcome.status, c.status) << outcome.err;
      const std::string& printed = c.on_standard_output ? outcome.out : outcome.err;
      std::string expected = locale.japanese ? c.japanese : c.english;
      if (std::string(c.what).starts_with("write error")) expected += SystemReason(locale, ENOENT);
      if (c.contains) {
        EXPECT_NE(printed.find(expected + "\n"), std::string::npos) << printed;
      } else {
        EXPECT_EQ(FirstLine(printed), expected);
      }
    }
  }
}

// Under the Japanese locale the system's reasons are the C library's Japanese, not its English:
// the program sets its message locale.
TEST(LocaleMessages, SystemReasonsAreJapaneseUnderTheJapaneseLocale) {
  const std::string japanese = SystemReason(kLocales[2], ENOENT);
  if (japanese == std::strerror(ENOENT)) GTEST_SKIP() << "no Japanese locale or libc-l10n here";
  TempDir dir;
  const ProgramOutcome outcome = RunUnder(
      kLocales[2], {"-o", (dir.path() / "none" / "x.dxf").string(), kRidge + "533945.mem"});
  EXPECT_NE(outcome.err.find(": " + japanese + "\n"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace tolven::testing
