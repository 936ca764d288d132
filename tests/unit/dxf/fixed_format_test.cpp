#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "dxf/dxf_lines.h"
#include "dxf/value_texts.h"
#include "output/number_text.h"
#include "support/temp_dir.h"

namespace tolven {
namespace {

std::string Formatted(double value) {
  char text[kMaxFixed6Length];
  return std::string(text, FormatFixed6(value, text));
}

std::string Printf(double value) {
  char text[400];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

TEST(FixedFormat, MatchesPrintfOnEdgeValues) {
  const double kCases[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           50000.0,
                           -200000.0,
                           -999000.0,
                           9600000.0,
                           0.5,
                           -0.5,
                           1e-7,
                           -1e-7,
                           0.0000005,
                           0.0000015,
                           0.0000025,
                           -0.0000005,
                           0.1,
                           1.1500000000000001,
                           57500.000000000007,
                           0.1 + 0.2,
                           123456789.123456789,
                           9007199254740991.0,
                           9007199254740992.0,
                           9007199254740993.0,
                           1e15,
                           1e16,
                           -1e17,
                           1e22,
                           1e23,
                           9e102,
                           1.7976931348623157e308,
                           -1.7976931348623157e308,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           4503599627370495.5,
                           -4503599627370495.5,
                           2.5e-6,
                           0.9999995,
                           0.99999949999999};
  for (double value : kCases) EXPECT_EQ(Formatted(value), Printf(value)) << value;
}

TEST(FixedFormat, MatchesPrintfOnRandomValues) {
  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<int> digits(0, 4);
  for (int i = 0; i < 200000; ++i) {
    double value;
    switch (i % 4) {
      case 0: {  // any bit pattern
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        break;
      }
      case 1:  // coordinates: running sums of spacings times ratios, in millimetres
        value =
            static_cast<double>(random() % 4000) * 50.0 * (1.0 + (random() % 200) * 0.01) * 1000.0;
        break;
      case 2:  // elevation texts of up to four characters with a decimal point
        value =
            std::strtod(std::to_string(random() % 10000 / std::pow(10.0, digits(random))).c_str(),
                        nullptr) *
            1000.0;
        break;
      default:  // values near rounding boundaries of the sixth decimal
        value = (static_cast<double>(random() % 100000000) + 0.5) * 1e-6;
        if (random() % 2) value = -value;
        break;
    }
    ASSERT_EQ(Formatted(value), Printf(value)) << std::hexfloat << value;
  }
}

// A toolkit may switch LC_NUMERIC to a locale with a decimal comma; the file must not change.
TEST(FixedFormat, IgnoresTheProcessLocale) {
  testing::TempDir dir;
  const std::string command =
      "localedef -i de_DE -f UTF-8 " + (dir.path() / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool made = std::system(command.c_str()) == 0;
  const char* set = made ? std::setlocale(LC_NUMERIC, "de_DE.UTF-8") : nullptr;
  if (set == nullptr) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "no locale with a decimal comma available";
  }
  char probe[32];
  std::snprintf(probe, sizeof probe, "%f", 0.5);
  EXPECT_STREQ(probe, "0,500000");        // printf follows the locale ...
  EXPECT_EQ(Formatted(0.5), "0.500000");  // ... the DXF text does not
  EXPECT_EQ(dxf::RealLine(-1234.5678), "-1234.567800\r\n");
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
}

TEST(DxfLines, LayerLineKeepsTheNameButNotItsLineBreaks) {
  struct Case {
    std::string name, line;
    bool breaks, controls;
  } const kCases[] = {
      {"", "\r\n", false, false},
      {"  spaced  ", "  spaced  \r\n", false, false},
      {"\x95\x78\x8e\x6d\x8e\x52", "\x95\x78\x8e\x6d\x8e\x52\r\n", false, false},  // 富士山
      {"a\r\nb", "a  b\r\n", true, true},
      {"a\nb\rc", "a b c\r\n", true, true},
      // Other control bytes (a tile's map name can hold any byte) become spaces as well.
      {std::string("a\0b", 3), "a b\r\n", false, true},
      {"\x1b[31mred\x1b[0m", " [31mred [0m\r\n", false, true},
      {"tab\tdel\x7f", "tab del \r\n", false, true},
      {"\x01\x1f", "  \r\n", false, true},
      // cp932 trail bytes run from 0x40: bytes of double-byte characters are never replaced,
      // also those that are ASCII-looking ('@' in 0x81 0x40, '\\' in 0x95 0x5C, '~' in 0x81 0x7E).
      {"\x81\x40\x95\x5c\x81\x7e", "\x81\x40\x95\x5c\x81\x7e\r\n", false, false},
      {"\x20\x7e\x80\xff", "\x20\x7e\x80\xff\r\n", false, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(dxf::LayerLine(c.name), c.line);
    EXPECT_EQ(dxf::LayerNameHasLineBreaks(c.name), c.breaks);
    EXPECT_EQ(dxf::LayerNameHasControlBytes(c.name), c.controls);
  }
}

// The DXF without tables writes the name as it stands; a LAYER table entry must hold a name that
// tables allow. Both keep cp932 characters whole and let no control byte through.
TEST(DxfLines, LayerNameRulesDifferOnlyWhereTableNamesForbidMore) {
  struct Case {
    std::string name, as_it_stands, table_entry;
  } const kCases[] = {
      {"", "", "0"},
      {"\x95\x78\x8e\x6d\x8e\x52", "\x95\x78\x8e\x6d\x8e\x52", "\x95\x78\x8e\x6d\x8e\x52"},
      {"a/b:c", "a/b:c", "a_b_c"},
      {"<>/\\\":;?*|=`", "<>/\\\":;?*|=`", "____________"},
      {"line\r\nbreak", "line  break", "line__break"},
      {"tab\tdel\x7f", "tab del ", "tab_del\x7f"},
      // Trail bytes that look like '\\' and '|' belong to their characters.
      {"\x83\x5c\x83\x7c", "\x83\x5c\x83\x7c", "\x83\x5c\x83\x7c"},
      // A lead byte before a byte that is no trail byte (a tile's map name can hold any byte) is
      // no character: the byte after it is cleaned as a byte of its own.
      {"\x81\r", "\x81 ", "\x81_"},
      {std::string("\x81\0", 2), "\x81 ", "\x81_"},
      {"\x81:", "\x81:", "\x81_"},
      {"\x81\x7f", "\x81 ", "\x81\x7f"},
      {"end\x81", "end\x81", "end\x81"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(dxf::LayerName(c.name, dxf::LayerNameRule::kAsItStands), c.as_it_stands) << c.name;
    EXPECT_EQ(dxf::LayerName(c.name, dxf::LayerNameRule::kTableEntry), c.table_entry) << c.name;
  }
}

TEST(ElevationLineCache, GivesTheSameLineAsFormattingEveryTime) {
  dxf::ElevationLineCache cache;
  // Many distinct texts (more than the cache holds) and repeats, in a mixed order.
  for (int round = 0; round < 3; ++round) {
    for (int i = -999; i < 10000; i += 7) {
      const std::string text = std::to_string(i).substr(0, 4);
      ASSERT_EQ(cache.Line(text), dxf::RealLine(std::strtod(text.c_str(), nullptr) * 1000.0));
    }
  }
  EXPECT_EQ(cache.Line(""), "0.000000\r\n");
  EXPECT_EQ(cache.Line("-"), "0.000000\r\n");
  EXPECT_EQ(cache.Line("-999"), "-999000.000000\r\n");
  EXPECT_EQ(cache.Line("1.25"), "1250.000000\r\n");
  EXPECT_EQ(cache.Line("9e99"), Printf(9e99 * 1000.0) + "\r\n");
  // Texts strtod alone would read as non-finite or hexadecimal stop before a number: 0.
  for (const char* text : {"-nan", "nan", "inf", "-inf", "0x10"}) {
    EXPECT_EQ(cache.Line(text), "0.000000\r\n") << text;
  }
}

}  // namespace
}  // namespace tolven
