/*
 * Pins down how the texts given as conversion options are accepted or refused, and which numbers
 * they become. One side checks texts (IsSignedDigitText, ValidateOptions, FirstInvalidOption), the
 * other reads them (ParseDecimal, HorizontalRatio, ReadWholeNumber, ReadSeaValue,
 * ElevationMetres), and a text with no number in it reads as zero. The larger groups are tables of
 * cases run through one parameterised body, so a new rule is mostly a new row. Values are compared
 * exactly, without tolerance. One test changes the locale of the whole process and puts it back at
 * its end.
 */
#include "options/conversion_options.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace tolven {
namespace {

// The defaults must be valid together: later tests start from them and change only the fields
// under test, so a refusal can be blamed on the change.
TEST(ConversionOptionsTest, DefaultsAreTheDialogs) {
  const ConversionOptions options;
  EXPECT_EQ(options.sea_value, "-9999");
  EXPECT_EQ(options.ratio, "100");
  EXPECT_EQ(options.surface_type, SurfaceType::kFaces);
  EXPECT_EQ(options.density, Density::kEveryPoint);
  EXPECT_EQ(options.name, "");
  EXPECT_EQ(options.base_x, "0");
  EXPECT_EQ(options.base_z, "0");
  EXPECT_TRUE(ValidateOptions(options));
}

struct DigitCase {
  // Becomes the suffix of the test's name, so it must be unique in its table and hold only ASCII
  // letters, digits and underscores; the same goes for the other case tables below.
  const char* name;
  std::string text;
  bool passes;
};

class IsSignedDigitTextTest : public ::testing::TestWithParam<DigitCase> {};

TEST_P(IsSignedDigitTextTest, AcceptsDigitsWithALeadingMinusOnly) {
  EXPECT_EQ(IsSignedDigitText(GetParam().text), GetParam().passes);
  // ValidateOptions checks base X and base Z (and the sea value) by the same rule.
  ConversionOptions options;
  // Only base X changes. Even the twenty-digit text stays finite as a double, so the range check
  // adds no refusal of its own here.
  options.base_x = GetParam().text;
  EXPECT_EQ(ValidateOptions(options), GetParam().passes);
}

// The rule is about characters, not about having a number: the empty text and a lone minus pass,
// and ReadWholeNumber reads both as 0. The last two rows hold bytes above 0x7f, which are negative
// where char is signed and must still be refused as non-digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsSignedDigitTextTest,
    ::testing::Values(DigitCase{"Digits", "0123", true}, DigitCase{"Negative", "-100", true},
                      DigitCase{"Empty", "", true}, DigitCase{"MinusAlone", "-", true},
                      DigitCase{"TwentyDigits", "12345678901234567890", true},
                      DigitCase{"PlusSign", "+1", false}, DigitCase{"DecimalPoint", "1.5", false},
                      DigitCase{"SpaceBefore", " 1", false}, DigitCase{"SpaceAfter", "1 ", false},
                      DigitCase{"MinusAfterFirst", "1-", false},
                      DigitCase{"DoubleMinus", "--1", false},
                      DigitCase{"FullWidthDigit", "\x82\x4f", false},
                      DigitCase{"HighByte", "1\xb1", false}),
    [](const auto& info) { return info.param.name; });

// The overload with a length looks at that many bytes and no further: "12x" passes for 2, fails
// for 3 where the x comes into reach, and a length of 0 passes like an empty text.
TEST(IsSignedDigitTextTest, ChecksExactlyTheGivenLength) {
  EXPECT_TRUE(IsSignedDigitText("12x", 2));
  EXPECT_FALSE(IsSignedDigitText("12x", 3));
  EXPECT_TRUE(IsSignedDigitText("x", 0));
}

TEST(ValidateOptionsTest, SeaValueAndBothBaseFieldsAreChecked) {
  // Each call starts from fresh defaults and applies one change, so no change leaks into the next
  // check.
  const auto with = [](auto change) {
    ConversionOptions options;
    change(options);
    return ValidateOptions(options);
  };
  EXPECT_FALSE(with([](auto& o) { o.sea_value = "sea"; }));
  EXPECT_FALSE(with([](auto& o) { o.base_x = "1.0"; }));
  EXPECT_FALSE(with([](auto& o) { o.base_z = "z"; }));
  EXPECT_TRUE(with([](auto& o) { o.sea_value = "0"; }));
  // The ratio and the name are never checked.
  EXPECT_TRUE(with([](auto& o) {
    // "abc" reads as a ratio of 0, which keeps the coordinates finite. A ratio whose number is too
    // large is refused, as CoordinateRangeTest shows.
    o.ratio = "abc";
    o.name = "\r\n\x81\x40";
  }));
}

TEST(DensityTest, StepAndSpacingByDensity) {
  const struct {
    Density density;
    // Spacing is 50 times the step in each row: a step of 4 gives 200. The step is also streamed
    // into a failure to tell which row broke.
    int step, spacing;
  } cases[] = {{Density::kEveryPoint, 1, 50},
               {Density::kEverySecond, 2, 100},
               {Density::kEveryFourth, 4, 200}};
  for (const auto& c : cases) {
    EXPECT_EQ(DensityStep(c.density), c.step) << c.step;
    EXPECT_EQ(PointSpacing(c.density), c.spacing) << c.step;
  }
}

// Labels match as whole texts. A trailing space or an unlisted fraction gives nullopt rather than
// the nearest density, so a caller has to handle the missing value.
TEST(DensityTest, LabelsOfTheDensityChoices) {
  EXPECT_EQ(DensityFromLabel("1/1"), Density::kEveryPoint);
  EXPECT_EQ(DensityFromLabel("1/2"), Density::kEverySecond);
  EXPECT_EQ(DensityFromLabel("1/4"), Density::kEveryFourth);
  for (const char* other : {"", "1/3", "1/1 ", "2", "1/8"}) {
    EXPECT_EQ(DensityFromLabel(other), std::nullopt) << other;
  }
}

struct RatioCase {
  const char* name;
  std::string text;
  double ratio;
};

class HorizontalRatioTest : public ::testing::TestWithParam<RatioCase> {};

// EXPECT_EQ is deliberate: EXPECT_DOUBLE_EQ accepts values up to 4 units in the last place apart
// and would not notice a division by 100 in place of the multiplication.
TEST_P(HorizontalRatioTest, IsTheTextAsANumberTimesTheDoubleNearestOneHundredth) {
  EXPECT_EQ(HorizontalRatio(GetParam().text), GetParam().ratio);  // bit for bit
}

// Reading stops at the first character that cannot continue the number, so "150%" gives 150 and
// then 1.5, while "abc" gives 0. Values are not limited to a fixed set: "250" gives 2.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, HorizontalRatioTest,
    ::testing::Values(RatioCase{"Hundred", "100", 1.0},
                      // Multiplying by 0.01 differs from dividing by 100 in the last bit here.
                      RatioCase{"OneFifteen", "115", 1.1500000000000001},
                      RatioCase{"OneForty", "140", 140 * 0.01},
                      RatioCase{"Decimal", "120.5", 120.5 * 0.01},
                      RatioCase{"TrailingPercent", "150%", 1.5}, RatioCase{"Empty", "", 0.0},
                      RatioCase{"Zero", "0", 0.0}, RatioCase{"NotANumber", "abc", 0.0},
                      RatioCase{"LeadingSpace", "  200", 2.0}, RatioCase{"Exponent", "1e2", 1.0},
                      RatioCase{"OutsideTheList", "250", 2.5}),
    [](const auto& info) { return info.param.name; });

// 115 * 0.01 is 1.1500000000000001 but 115 / 100 is 1.15, so rewriting the multiplication as a
// division changes the result.
TEST(HorizontalRatioTest, OneFifteenIsNotOneFifteenDividedByOneHundred) {
  EXPECT_NE(HorizontalRatio("115"), 115.0 / 100.0);
  EXPECT_EQ(HorizontalRatio("115"), 115.0 * 0.01);
}

// A locale whose decimal point is a comma, generated into a temporary folder when the system has
// none installed. Returns false when no such locale can be had.
bool UseCommaDecimalLocale(const testing::TempDir& dir) {
  // setlocale returns null and changes nothing when a locale is not installed, so the names can be
  // tried in turn. The first success stays in force for the whole process.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) return true;
  }
  // The folder carries the locale's own name because setlocale looks for that name under LOCPATH.
  // The slash in the path makes localedef write there instead of into the system's archive.
  const std::string target = (dir.path() / "de_DE.UTF-8").string();
  const std::string command = "localedef -i de_DE -f UTF-8 " + target + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  // Must come after localedef has filled the folder and before setlocale, which reads LOCPATH to
  // find it.
  setenv("LOCPATH", dir.path().c_str(), 1);
  return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(ParseDecimalTest, IgnoresTheProcessLocale) {
  testing::TempDir dir;
  if (!UseCommaDecimalLocale(dir)) GTEST_SKIP() << "no locale with a decimal comma";
  // Proves that the comma is really in force; under a point locale the checks below would pass
  // without showing anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(ParseDecimal("120.5"), 120.5);
  // A reader that followed this locale would take the comma as the decimal point and give 1.5, and
  // would cut "120.5" to 120.
  EXPECT_EQ(ParseDecimal("1,5"), 1.0);
  // The locale and LOCPATH belong to the whole process, so both are reset for the tests that run
  // after this one.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
}

TEST(ParseDecimalTest, ReadsLikeAtof) {
  EXPECT_EQ(ParseDecimal(" -12.5x"), -12.5);
  EXPECT_EQ(ParseDecimal("\t+3"), 3.0);
  EXPECT_EQ(ParseDecimal("-"), 0.0);
  EXPECT_EQ(ParseDecimal("0x10"), 0.0);  // decimal only: the 'x' stops the number after "0"
  // Texts that are not terminated where the view ends: only the view is read.
  const std::string_view four = std::string_view("12345").substr(0, 4);
  // The byte after the view is '5', so a reader that ran on to the terminator would give 12345.
  EXPECT_EQ(ParseDecimal(four), 1234.0);
  // A hundred digits catch a reader that copies the text into a short fixed buffer and drops the
  // rest.
  EXPECT_EQ(ParseDecimal(std::string(100, '1')), std::atof(std::string(100, '1').c_str()));
}

// The end counts from the start of the text, including skipped white space and the sign: " 123"
// ends at 4. It is 0 when no number is found, even after a sign.
struct DecimalCase {
  const char* name;
  std::string text;
  double value;
  std::size_t end;  // the length of the number read
};

class DecimalNumberTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalNumberTest, ReadsDecimalDigitsPointAndExponentOnly) {
  const DecimalCase& c = GetParam();
  EXPECT_EQ(DecimalNumberEnd(c.text), c.end);
  const double value = ParseDecimal(c.text);
  EXPECT_TRUE(std::isfinite(value));
  EXPECT_EQ(value, c.value);
  // -0.0 == 0.0 holds, so the sign needs its own check: "-0" keeps its minus, while "-infinity",
  // where no number is read, gives plain zero.
  EXPECT_EQ(std::signbit(value), std::signbit(c.value));
  // Whatever stops the number, the number read is rounded exactly as strtod rounds it.
  EXPECT_EQ(value, std::strtod(c.text.substr(0, c.end).c_str(), nullptr));
}

// An exponent counts only when it has a digit: "2e+x" ends at 1 with the value 2, but "1.5e3m"
// ends at 5 with 1500. A point needs a digit on one side, so "7." ends at 2 and "." at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalNumberTest,
    ::testing::Values(
        DecimalCase{"Infinity", "inf", 0.0, 0}, DecimalCase{"InfinityWord", "-infinity", 0.0, 0},
        DecimalCase{"NotANumber", "nan", 0.0, 0}, DecimalCase{"NanWithSign", " +nan(1)", 0.0, 0},
        DecimalCase{"Hexadecimal", "0x10", 0.0, 1}, DecimalCase{"HexFloat", "0x1p3", 0.0, 1},
        DecimalCase{"ExponentWithoutDigits", "1e", 1.0, 1},
        DecimalCase{"ExponentSignWithoutDigits", "2e+x", 2.0, 1},
        DecimalCase{"Exponent", "1.5e3m", 1500.0, 5},
        DecimalCase{"NegativeExponent", "25E-1", 2.5, 5},
        DecimalCase{"PointFirst", "-.5e1", -5.0, 5}, DecimalCase{"PointAlone", ".", 0.0, 0},
        DecimalCase{"SignedPointAlone", "-.e3", 0.0, 0}, DecimalCase{"TrailingPoint", "7.", 7.0, 2},
        DecimalCase{"MinusZero", "-0", -0.0, 2},
        DecimalCase{"WhiteSpace", " \t\n\v\f\r42", 42.0, 8},
        DecimalCase{"ElevationField", " 123", 123.0, 4},
        DecimalCase{"RoundsLikeStrtod", "0.1000000000000000055511151231257827", 0.1, 36}),
    [](const auto& info) { return info.param.name; });

// The words for infinity read as 0, so an infinite result means the digits and exponent went past
// the largest double, about 1.8e308.
TEST(DecimalNumberTest, AnExponentBeyondAnyDoubleIsTheOnlyInfinity) {
  EXPECT_EQ(ParseDecimal("1e400"), HUGE_VAL);
  EXPECT_EQ(ParseDecimal("1e308"), 1e308);
}

struct RatioValidityCase {
  const char* name;
  std::string ratio;
  std::string base_x;
  std::string base_z;
  // The field FirstInvalidOption must name, or kNone when the options are accepted.
  OptionField refused;
};

class CoordinateRangeTest : public ::testing::TestWithParam<RatioValidityCase> {};

// No coordinate of any output may be written as inf or nan: options that would need one are
// refused like any other invalid option.
TEST_P(CoordinateRangeTest, OptionsWhoseCoordinatesWouldNotBeFiniteAreRefused) {
  const RatioValidityCase& c = GetParam();
  ConversionOptions options;
  options.ratio = c.ratio;
  options.base_x = c.base_x;
  options.base_z = c.base_z;
  EXPECT_EQ(FirstInvalidOption(options), c.refused);
  // Both functions must give the same verdict; ValidateOptions only leaves out which field is at
  // fault.
  EXPECT_EQ(ValidateOptions(options), c.refused == OptionField::kNone);
}

// The limit is on the coordinates, not on the ratio itself: "1e308" becomes 1e306 after the
// hundredth, still finite, yet is refused. 400 nines pass the digit check but read as infinity, so
// the range check is what refuses them.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoordinateRangeTest,
    ::testing::Values(
        RatioValidityCase{"Default", "100", "0", "0", OptionField::kNone},
        RatioValidityCase{"InfinityReadsAsZero", "inf", "0", "0", OptionField::kNone},
        RatioValidityCase{"NanReadsAsZero", "nan", "0", "0", OptionField::kNone},
        RatioValidityCase{"HexReadsAsZero", "0x10", "0", "0", OptionField::kNone},
        RatioValidityCase{"LargeButFinite", "1e300", "0", "0", OptionField::kNone},
        RatioValidityCase{"TooLarge", "1e308", "0", "0", OptionField::kRatio},
        RatioValidityCase{"TooLargeNegative", "-1e308", "0", "0", OptionField::kRatio},
        RatioValidityCase{"BeyondAnyDouble", "1e400", "0", "0", OptionField::kRatio},
        RatioValidityCase{"TwentyDigitBase", "100", "12345678901234567890", "-12345678901234567890",
                          OptionField::kNone},
        RatioValidityCase{"BaseXBeyondAnyDouble", "100", std::string(400, '9'), "0",
                          OptionField::kBaseX},
        RatioValidityCase{"BaseZBeyondAnyDouble", "100", "0", "-" + std::string(400, '9'),
                          OptionField::kBaseZ},
        // The digit check comes first, as before: a text that fails it is named by it.
        RatioValidityCase{"BadBaseBeforeBadRatio", "1e400", "1.0", "0", OptionField::kBaseX}),
    [](const auto& info) { return info.param.name; });

struct ElevationCase {
  const char* name;
  std::string field;
  std::string sea_value;
  std::string text;
  double metres;
};

class ConvertElevationTextTest : public ::testing::TestWithParam<ElevationCase> {};

// The order matters: "-9999" is recognised at its full five bytes and only then cut. Cutting first
// would leave "-999", which is not sea.
TEST_P(ConvertElevationTextTest, SubstitutesSeaThenCutsToFourBytes) {
  const ElevationCase& c = GetParam();
  // The result is a view, and c refers to the stored parameter, so the case's strings outlive it.
  const std::string_view text = ConvertElevationText(c.field, c.sea_value);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(ElevationMetres(text), c.metres);
}

// The replacement is cut as well: sea "123456" becomes "1234". "inf  " still holds the whole word
// after the cut, so its 0 comes from the number reader and not from the cutting.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertElevationTextTest,
    ::testing::Values(ElevationCase{"Digits", "01234", "-9999", "0123", 123.0},
                      ElevationCase{"NegativeDigits", "-0012", "-9999", "-001", -1.0},
                      ElevationCase{"RightAligned", "  120", "-9999", "  12", 12.0},
                      ElevationCase{"LeadingSpaceKept", " 1234", "-9999", " 123", 123.0},
                      ElevationCase{"SeaUnderTheDefault", "-9999", "-9999", "-999", -999.0},
                      ElevationCase{"SeaZero", "-9999", "0", "0", 0.0},
                      ElevationCase{"SeaEmpty", "-9999", "", "", 0.0},
                      ElevationCase{"SeaMinusAlone", "-9999", "-", "-", 0.0},
                      ElevationCase{"LongSeaValueIsCut", "-9999", "123456", "1234", 1234.0},
                      // Only the exact five bytes "-9999" are sea.
                      ElevationCase{"ShortNineNotSea", "-999", "0", "-999", -999.0},
                      ElevationCase{"EmptyField", "", "0", "", 0.0},
                      ElevationCase{"ShortField", "12", "0", "12", 12.0},
                      ElevationCase{"NotANumber", "abcde", "0", "abcd", 0.0},
                      // Fields that strtod alone would read as non-finite or hexadecimal.
                      ElevationCase{"InfinityField", "  inf", "0", "  in", 0.0},
                      ElevationCase{"InfField", "inf  ", "0", "inf ", 0.0},
                      ElevationCase{"NanField", " nan ", "0", " nan", 0.0},
                      ElevationCase{"HexField", "0x10 ", "0", "0x10", 0.0}),
    [](const auto& info) { return info.param.name; });

struct SeaValueCase {
  const char* name;
  std::string sea_value;
  SeaRule rule;
  bool valid;
  std::string text;  // kTileText only
  double metres;
};

class ReadSeaValueTest : public ::testing::TestWithParam<SeaValueCase> {};

// The metres are compared for refused texts too. Under the tile rule "-12.5" is invalid for its
// point, yet still yields the cut text "-12." and -12; a text refused under the metres rule yields
// 0.
TEST_P(ReadSeaValueTest, ChecksAndReadsByTheRuleOfTheInput) {
  const SeaValueCase& c = GetParam();
  const SeaValue sea = ReadSeaValue(c.sea_value, c.rule);
  EXPECT_EQ(sea.valid, c.valid);
  if (c.rule == SeaRule::kTileText) {
    EXPECT_EQ(sea.text, c.text);
  }
  EXPECT_EQ(sea.metres, c.metres);
}

constexpr SeaRule kTile = SeaRule::kTileText;
constexpr SeaRule kMetres = SeaRule::kMetres;
// The same text can mean different heights: "-9999" is -999 for a tile, after the cut, but 0 for a
// DEM. The metres rule also refuses the leading space and plus sign that ParseDecimal would
// accept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSeaValueTest,
    ::testing::Values(
        // A tile's sea text takes the place of the field and is cut as every field is.
        SeaValueCase{"TileDefault", "-9999", kTile, true, "-999", -999.0},
        SeaValueCase{"TileZero", "0", kTile, true, "0", 0.0},
        SeaValueCase{"TileEmpty", "", kTile, true, "", 0.0},
        SeaValueCase{"TileMinusAlone", "-", kTile, true, "-", 0.0},
        SeaValueCase{"TileLongIsCut", "123456789", kTile, true, "1234", 1234.0},
        SeaValueCase{"TileDecimalRefused", "-12.5", kTile, false, "-12.", -12.0},
        SeaValueCase{"TileLetterRefused", "12a", kTile, false, "12a", 12.0},
        // A DEM's sea height is a number in metres, read in full.
        SeaValueCase{"MetresDefaultIsSeaLevel", "-9999", kMetres, true, "", 0.0},
        SeaValueCase{"MetresDecimal", "-12.5", kMetres, true, "", -12.5},
        SeaValueCase{"MetresExponent", "1e3", kMetres, true, "", 1000.0},
        SeaValueCase{"MetresLongIsNotCut", "123456789", kMetres, true, "", 123456789.0},
        SeaValueCase{"MetresEmptyRefused", "", kMetres, false, "", 0.0},
        SeaValueCase{"MetresSpaceRefused", " 5", kMetres, false, "", 0.0},
        SeaValueCase{"MetresPlusRefused", "+5", kMetres, false, "", 0.0},
        SeaValueCase{"MetresUnitRefused", "5m", kMetres, false, "", 0.0},
        SeaValueCase{"MetresInfinityRefused", "inf", kMetres, false, "", 0.0},
        SeaValueCase{"MetresBeyondAnyDoubleRefused", "1e999", kMetres, false, "", 0.0}),
    [](const auto& info) { return info.param.name; });

struct WholeNumberCase {
  const char* name;
  std::string text;
  double value;
};

class ReadWholeNumberTest : public ::testing::TestWithParam<WholeNumberCase> {};

TEST_P(ReadWholeNumberTest, ReadsSignAndDigitsExactly) {
  const double value = ReadWholeNumber(GetParam().text);
  EXPECT_EQ(value, GetParam().value);
  // Unlike ParseDecimal, which keeps the sign of "-0", this reader must give plain zero for "-0"
  // and for a lone minus; the equality above cannot tell the two zeros apart.
  EXPECT_FALSE(std::signbit(value) && value == 0.0) << "negative zero";
}

// 4294967296 is one more than 32 bits hold, and the twenty nines exceed 64 bits, so gathering the
// digits in an integer would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWholeNumberTest,
    ::testing::Values(
        WholeNumberCase{"Zero", "0", 0.0}, WholeNumberCase{"Empty", "", 0.0},
        WholeNumberCase{"MinusAlone", "-", 0.0}, WholeNumberCase{"MinusZero", "-0", 0.0},
        WholeNumberCase{"Negative", "-100", -100.0},
        WholeNumberCase{"LeadingZeros", "000042", 42.0},
        WholeNumberCase{"BeyondInt", "4294967296", 4294967296.0},
        // Twenty digits: the nearest double, with no overflow on the way.
        WholeNumberCase{"TwentyDigits", "12345678901234567890", 12345678901234567890.0},
        WholeNumberCase{"NegativeTwentyDigits", "-99999999999999999999", -99999999999999999999.0}),
    [](const auto& info) { return info.param.name; });

// The sign survives the overflow, and such a text passes the digit check, so callers must be ready
// for an infinite result.
TEST(ReadWholeNumberTest, TextBeyondAnyDoubleReadsAsInfinity) {
  EXPECT_EQ(ReadWholeNumber(std::string(400, '9')), HUGE_VAL);
  EXPECT_EQ(ReadWholeNumber("-" + std::string(400, '9')), -HUGE_VAL);
}

}  // namespace
}  // namespace tolven
