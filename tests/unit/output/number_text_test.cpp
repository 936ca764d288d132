/*
 * Checks the text written for whole numbers and for metres with three decimals, against
 * std::to_string or fixed texts. The length comes from each call's return value, so no terminator
 * is relied on.
 */
#include "output/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tolven {
namespace {

TEST(NumberTextTest, WholeNumbers) {
  for (std::uint64_t value : {0ull, 7ull, 10ull, 99ull, 100ull, 101ull, 12345ull, 4294967295ull,
                              18446744073709551615ull}) {
    char text[32];
    EXPECT_EQ(std::string(text, PutUnsigned(text, value)), std::to_string(value));
  }
  // Every length: each power of ten and the number below it.
  for (std::uint64_t power = 10;; power *= 10) {
    for (std::uint64_t value : {power - 1, power, power + 1}) {
      char text[32];
      EXPECT_EQ(std::string(text, PutUnsigned(text, value)), std::to_string(value));
    }
    // Stops before the multiplication would wrap around: 10^19 is the last power tested, as 10^20
    // does not fit in 64 bits.
    if (power > 18446744073709551615ull / 10) break;
  }
}

TEST(NumberTextTest, MillimetresRoundHalvesAwayFromZero) {
  struct Case {
    double metres;
    const char* text;
  };
  // A value that rounds to zero loses its minus: -0.0004 gives "0.000", but -0.0005 gives
  // "-0.001".
  for (const Case& c :
       {Case{0.0, "0.000"}, Case{-0.0, "0.000"}, Case{-0.0004, "0.000"}, Case{0.0005, "0.001"},
        Case{-0.0005, "-0.001"}, Case{1.25, "1.250"}, Case{-12.3456, "-12.346"},
        Case{22597.3275, "22597.328"}, Case{1234567.0899, "1234567.090"}, Case{0.099, "0.099"}}) {
    char text[32];
    EXPECT_EQ(std::string(text, PutMillimetres(text, c.metres)), c.text) << c.metres;
  }
}

}  // namespace
}  // namespace tolven
