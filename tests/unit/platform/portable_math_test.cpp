// The portable elementary functions against the C library's (glibc's, correctly rounded or
// nearly): within a unit or two in the last place over the ranges the projection uses and
// beyond, and the C library's results for zeros, infinities and NaN.
#include "platform/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace tolven::platform {
namespace {

// The distance of two doubles in units in the last place.
std::int64_t UlpsApart(double a, double b) {
  // Equal values end here, +0 and -0 among them, so a wrong sign of zero goes unseen by this
  // function and has to be checked with signbit.
  if (a == b) return 0;
  // Turns a double's bits into an integer that grows with the double. A negative double reads as
  // the lowest integer plus its magnitude bits, and the subtraction makes that minus the
  // magnitude: -0 gives 0 and the negative double nearest zero gives -1, so the count runs evenly
  // across zero.
  auto ordered = [](double d) {
    std::int64_t i = 0;
    std::memcpy(&i, &d, sizeof i);
    return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
  };
  const std::int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// One function over one range of arguments; max_ulps bounds the worst argument drawn, not the
// average.
struct AccuracyCase {
  const char* name;
  double low, high;  // the arguments, uniformly spread
  int max_ulps;
  std::function<double(double)> ours, libc;
};

TEST(PortableMathTest, StaysWithinAnUlpOrTwoOfTheCLibrary) {
  const AccuracyCase cases[] = {
      {"sin of latitudes and double angles", -3.2, 3.2, 1, PortableSin,
       [](double x) { return std::sin(x); }},
      {"cos of latitudes and double angles", -3.2, 3.2, 1, PortableCos,
       [](double x) { return std::cos(x); }},
      {"sin of many turns", -1e5, 1e5, 1, PortableSin, [](double x) { return std::sin(x); }},
      {"cos of many turns", -1e5, 1e5, 1, PortableCos, [](double x) { return std::cos(x); }},
      {"atan2 of slopes", -4, 4, 1, [](double t) { return PortableAtan2(t, 1.0); },
       [](double t) { return std::atan2(t, 1.0); }},
      {"atan2 round the circle", -3.2, 3.2, 2,
       [](double a) { return PortableAtan2(std::sin(a), 0.7 * std::cos(a)); },
       [](double a) { return std::atan2(std::sin(a), 0.7 * std::cos(a)); }},
      {"log near 1", 0.5, 2, 1, PortableLog, [](double x) { return std::log(x); }},
      {"log far from 1", 1e-6, 1e6, 1, PortableLog, [](double x) { return std::log(x); }},
      {"asinh of the zones' sinh eta", -0.3, 0.3, 2, PortableAsinh,
       [](double x) { return std::asinh(x); }},
      {"asinh further out", -50, 50, 2, PortableAsinh, [](double x) { return std::asinh(x); }},
      {"hypot", -1.5, 1.5, 1, [](double x) { return PortableHypot(x, 0.3); },
       [](double x) { return std::hypot(x, 0.3); }},
  };
  // The fixed seed gives the same arguments on each run. The cases draw from one engine in turn,
  // so adding or moving a case changes the arguments of those after it.
  std::mt19937_64 random(27);
  for (const AccuracyCase& c : cases) {
    std::uniform_real_distribution<double> argument(c.low, c.high);
    std::int64_t worst = 0;
    double worst_at = 0;
    for (int i = 0; i < 200000; ++i) {
      const double x = argument(random);
      const std::int64_t apart = UlpsApart(c.ours(x), c.libc(x));
      // Keeps the first argument that reached the largest distance, so a failing case reports one
      // message rather than thousands.
      if (apart > worst) worst = apart, worst_at = x;
    }
    EXPECT_LE(worst, c.max_ulps) << c.name << ": worst at " << worst_at;
  }
}

TEST(PortableMathTest, SpecialValuesAreTheCLibrarys) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Pair {
    const char* name;
    double y, x;
  };
  // The signs of zero choose the quadrant: (+0, +0) is +0 but (+0, -0) is pi, and a negative y
  // turns the sign of either.
  const Pair atan2_cases[] = {
      {"+0, +0", 0.0, 0.0},     {"-0, +0", -0.0, 0.0},  {"+0, -0", 0.0, -0.0},
      {"-0, -0", -0.0, -0.0},   {"+0, -1", 0.0, -1.0},  {"-0, -1", -0.0, -1.0},
      {"1, 0", 1.0, 0.0},       {"-1, -0", -1.0, -0.0}, {"inf, inf", inf, inf},
      {"inf, -inf", inf, -inf}, {"-inf, 2", -inf, 2.0}, {"3, -inf", 3.0, -inf},
      {"-3, inf", -3.0, inf},   {"1, -1", 1.0, -1.0},   {"-1, -1", -1.0, -1.0},
  };
  for (const Pair& c : atan2_cases) {
    const double ours = PortableAtan2(c.y, c.x), libc = std::atan2(c.y, c.x);
    // Checked apart from the distance, which takes -0 and +0 as equal.
    EXPECT_EQ(std::signbit(ours), std::signbit(libc)) << c.name;
    EXPECT_LE(UlpsApart(ours, libc), 1) << c.name;
  }
  EXPECT_TRUE(std::isnan(PortableAtan2(nan, 1.0)));
  EXPECT_TRUE(std::isnan(PortableSin(inf)));
  EXPECT_TRUE(std::isnan(PortableCos(nan)));
  // Beyond any angle of the program, still a sine's range (and no overflow on the way).
  for (const double huge : {1e10, -3e17, 1e300, -std::numeric_limits<double>::max()}) {
    // A NaN fails this comparison too, so the reduction of a huge angle must end in a finite
    // value.
    EXPECT_LE(std::fabs(PortableSin(huge)), 1.0) << huge;
    EXPECT_LE(std::fabs(PortableCos(huge)), 1.0) << huge;
  }
  // -0.0 compares equal to 0.0; the sign needs the line below.
  EXPECT_EQ(PortableSin(-0.0), 0.0);
  EXPECT_TRUE(std::signbit(PortableSin(-0.0)));
  EXPECT_EQ(PortableLog(0.0), -inf);
  EXPECT_EQ(PortableLog(1.0), 0.0);
  EXPECT_TRUE(std::isnan(PortableLog(-1.0)));
  EXPECT_EQ(PortableLog(inf), inf);
  EXPECT_EQ(PortableLog(std::numeric_limits<double>::denorm_min()),
            std::log(std::numeric_limits<double>::denorm_min()));
  EXPECT_EQ(PortableAsinh(-inf), -inf);
  EXPECT_TRUE(std::signbit(PortableAsinh(-0.0)));
  // The square of 1e300 overflows, so the textbook formula with x * x would give infinity here.
  EXPECT_LE(UlpsApart(PortableAsinh(1e300), std::asinh(1e300)), 1);
  // Squared directly, 3e300 overflows to infinity and the 3e-310 of the next line underflows to
  // zero; both results need the arguments scaled first.
  EXPECT_EQ(PortableHypot(3e300, 4e300), 5e300);
  EXPECT_EQ(PortableHypot(3e-310, 4e-310), std::hypot(3e-310, 4e-310));
  // An infinite side makes the length infinite even when the other side is NaN.
  EXPECT_EQ(PortableHypot(-inf, nan), inf);
}

}  // namespace
}  // namespace tolven::platform
