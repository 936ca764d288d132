#include "platform/portable_math.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tolven::platform {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// pi/2 in three parts: the first two of 33 bits, so that k times each is exact for |k| < 2^20.
constexpr double kHalfPi1 = 1.5707963267341256;
constexpr double kHalfPi2 = 6.077100506303966e-11;
constexpr double kHalfPi3 = 2.0222662487959506e-21;
constexpr double kTwoOverPi = 0.6366197723675814;
// pi/2 and pi as the nearest double and the rest.
constexpr double kHalfPiHi = 1.5707963267948966, kHalfPiLo = 6.123233995736766e-17;
constexpr double kPiHi = 3.141592653589793, kPiLo = 1.2246467991473532e-16;
// ln 2 in a part of 32 bits (any exponent times it is exact) and the rest.
constexpr double kLn2Hi = 0.6931471806019545, kLn2Lo = -4.2009150726810846e-11;
constexpr double kSqrtHalf = 0.7071067811865476;

constexpr double Factorial(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;  // exact to 18!
  return f;
}

// Taylor coefficients: sin r = r + r^3 (kSin[0] + r^2 (kSin[1] + ...)), to r^19; cos r =
// 1 - r^2/2 + r^4 (kCos[0] + r^2 (kCos[1] + ...)), to r^18. On |r| <= pi/4 the terms left out are
// below 1e-19 of the value.
struct SinCosCoefficients {
  double sin[9];
  double cos[8];
};
constexpr SinCosCoefficients MakeSinCosCoefficients() {
  SinCosCoefficients c{};
  for (int i = 0; i < 9; ++i) c.sin[i] = (i % 2 == 0 ? -1.0 : 1.0) / Factorial(2 * i + 3);
  for (int i = 0; i < 8; ++i) c.cos[i] = (i % 2 == 0 ? 1.0 : -1.0) / Factorial(2 * i + 4);
  return c;
}
constexpr SinCosCoefficients kSinCos = MakeSinCosCoefficients();

template <std::size_t N>
double Horner(const double (&c)[N], double z) {
  double sum = c[N - 1];
  for (std::size_t i = N - 1; i-- > 0;) sum = sum * z + c[i];
  return sum;
}

// sin and cos of r + r_lo, |r| <= pi/4 and r_lo below half a unit of r's last place.
void SinCosKernel(double r, double r_lo, double* sin_r, double* cos_r) {
  const double z = r * r;
  const double r3 = z * r;
  *sin_r = r + (r3 * Horner(kSinCos.sin, z) + r_lo * (1.0 - 0.5 * z));
  // 1 - z/2 rounded, and what that rounding lost added back before the smaller terms.
  const double half_z = 0.5 * z;
  const double w = 1.0 - half_z;
  *cos_r = w + (((1.0 - w) - half_z) + (z * z * Horner(kSinCos.cos, z) - r * r_lo));
}

// atan(k/8) for k = 0..8, as the nearest double and the rest.
constexpr double kAtanHi[9] = {0.0,
                               0.12435499454676144,
                               0.24497866312686414,
                               0.35877067027057225,
                               0.4636476090008061,
                               0.5585993153435624,
                               0.6435011087932844,
                               0.7188299996216245,
                               0.7853981633974483};
constexpr double kAtanLo[9] = {0.0,
                               -3.1253241424539383e-18,
                               1.0698755618734451e-17,
                               -2.4623815582638635e-17,
                               2.2698777452961687e-17,
                               -5.4556305485916264e-18,
                               1.5834785051444286e-17,
                               -2.1478388444456983e-17,
                               3.061616997868383e-17};

// atan u = u + u^3 (kAtan[0] + u^2 (kAtan[1] + ...)), to u^23: on |u| <= 1/8 the terms left out
// are below 1e-20 of the value.
struct AtanCoefficients {
  double c[11];
};
constexpr AtanCoefficients MakeAtanCoefficients() {
  AtanCoefficients a{};
  for (int i = 0; i < 11; ++i) a.c[i] = (i % 2 == 0 ? -1.0 : 1.0) / (2 * i + 3);
  return a;
}
constexpr AtanCoefficients kAtan = MakeAtanCoefficients();

double AtanSeries(double u) {
  const double z = u * u;
  return u + u * z * Horner(kAtan.c, z);
}

// atan t for 0 <= t <= 1: below 1/8 the series itself; above, atan(c) + atan((t - c) / (1 + t c))
// about the nearest c = k/8, where |(t - c) / (1 + t c)| <= 1/16 (t - c is exact).
double AtanUnit(double t) {
  if (t < 0.125) return AtanSeries(t);
  const int k = static_cast<int>(std::floor(t * 8.0 + 0.5));
  const double c = k * 0.125;
  const double u = (t - c) / (1.0 + t * c);
  return kAtanHi[k] + (kAtanLo[k] + AtanSeries(u));
}

// log(1 + f) for sqrt(1/2) - 1 <= f < sqrt(2) - 1, from s = f / (2 + f): log(1 + f) = 2 atanh s
// = 2s + s R(s^2), written as f - (f^2/2 - s (f^2/2 + R)), where f^2/2 carries most of the
// difference from f exactly enough. R = 2s^2/3 + 2s^4/5 + ..., to s^24 (|s| <= 0.172: the terms
// left out are below 1e-20 of the value).
struct LogCoefficients {
  double c[12];
};
constexpr LogCoefficients MakeLogCoefficients() {
  LogCoefficients l{};
  for (int i = 0; i < 12; ++i) l.c[i] = 2.0 / (2 * i + 3);
  return l;
}
constexpr LogCoefficients kLog = MakeLogCoefficients();

// The parts of log(1 + f) (range above) before f is added: log(1 + f) = f - LogRest(f).
double LogRest(double f) {
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double r = z * Horner(kLog.c, z);
  const double half_f2 = 0.5 * f * f;
  return half_f2 - s * (half_f2 + r);
}

// log(x (1 + correction)) for finite x > 0, as e ln 2 + log(1 + f) with x = 2^e (1 + f); the
// correction is tiny (what rounding lost when x was formed).
double LogOfPositive(double x, double correction) {
  int e = 0;
  double m = std::frexp(x, &e);  // m in [1/2, 1), exact
  if (m < kSqrtHalf) {
    m *= 2.0;
    --e;
  }
  const double f = m - 1.0;  // exact
  const double rest = LogRest(f);
  // log(x (1 + c)) is log x + c to the last bit for a correction c this small.
  const double k = e;
  return k * kLn2Hi - ((rest - (k * kLn2Lo + correction)) - f);
}

// log(1 + f) for f >= 0, without forming 1 + f where that would lose f's low bits.
double Log1pNonNegative(double f) {
  if (f < kSqrtHalf * 2.0 - 1.0) return f - LogRest(f);
  const double u = 1.0 + f;
  // What rounding 1 + f to u lost (each step exact: below 2, u - 1 is; above, u - f is, and then
  // 1 - (u - f)).
  const double lost = u >= 2.0 ? 1.0 - (u - f) : f - (u - 1.0);
  return LogOfPositive(u, lost / u);
}

// asinh x = x + x^3 (kAsinh[0] + x^2 (kAsinh[1] + ...)) for |x| < 1/4, the coefficients
// (-1)^k (2k)! / (4^k k!^2 (2k + 1)), to x^31: the terms left out are below 1e-19 of the value.
struct AsinhCoefficients {
  double c[15];
};
constexpr AsinhCoefficients MakeAsinhCoefficients() {
  AsinhCoefficients a{};
  double central = 1.0;  // (2k)! / (4^k k!^2), as the product of (2j - 1) / 2j for j = 1..k
  for (int k = 1; k <= 15; ++k) {
    central = central * (2 * k - 1) / (2 * k);
    a.c[k - 1] = (k % 2 == 1 ? -1.0 : 1.0) * central / (2 * k + 1);
  }
  return a;
}
constexpr AsinhCoefficients kAsinh = MakeAsinhCoefficients();

}  // namespace

void PortableSinCos(double x, double* sin_x, double* cos_x) {
  if (!std::isfinite(x)) {
    *sin_x = *cos_x = kNaN;
    return;
  }
  if (std::fabs(x) < 0x1p-27) {
    // x^3/6 is below half a unit of x's last place (and -0 stays -0).
    *sin_x = x;
    *cos_x = 1.0;
    return;
  }
  if (std::fabs(x) <= 0.7853981633974483) {
    SinCosKernel(x, 0.0, sin_x, cos_x);
    return;
  }
  if (std::fabs(x) >= 0x1p30) {
    // Far beyond the exact reduction: brought within a turn first (IEEE remainder is exact, so
    // the result is the same everywhere, though no longer close to the true sine).
    x = std::remainder(x, 2.0 * kPiHi);
  }
  const double k = std::floor(x * kTwoOverPi + 0.5);
  // x - k p1 is exact (x is near k pi/2); the next step's rounding error is kept (two-sum).
  const double t = x - k * kHalfPi1;
  const double w = k * kHalfPi2;
  const double r0 = t - w;
  const double w_back = t - r0;
  const double error = (t - (r0 + w_back)) + (w_back - w);
  const double r_lo0 = error - k * kHalfPi3;
  const double r = r0 + r_lo0;
  const double r_lo = r_lo0 - (r - r0);
  double s = 0.0, c = 0.0;
  SinCosKernel(r, r_lo, &s, &c);
  const int quadrant = static_cast<int>(k) & 3;  // |k| < 2^30
  switch (quadrant) {
    case 0:
      *sin_x = s, *cos_x = c;
      break;
    case 1:
      *sin_x = c, *cos_x = -s;
      break;
    case 2:
      *sin_x = -s, *cos_x = -c;
      break;
    default:
      *sin_x = -c, *cos_x = s;
      break;
  }
}

double PortableSin(double x) {
  double s = 0.0, c = 0.0;
  PortableSinCos(x, &s, &c);
  return s;
}

double PortableCos(double x) {
  double s = 0.0, c = 0.0;
  PortableSinCos(x, &s, &c);
  return c;
}

double PortableAtan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (y == 0.0) {
    // (+-0, +0 or x > 0) is +-0; (+-0, -0 or x < 0) is +-pi.
    return std::signbit(x) ? std::copysign(kPiHi, y) : y;
  }
  if (x == 0.0) return std::copysign(kHalfPiHi, y);
  if (std::isinf(x)) {
    if (std::isinf(y)) return std::copysign(x > 0 ? kHalfPiHi / 2 : 3 * (kHalfPiHi / 2), y);
    return x > 0 ? std::copysign(0.0, y) : std::copysign(kPiHi, y);
  }
  if (std::isinf(y)) return std::copysign(kHalfPiHi, y);
  const double ax = std::fabs(x), ay = std::fabs(y);
  double angle;
  if (ay <= ax) {
    angle = AtanUnit(ay / ax);
  } else {
    angle = kHalfPiHi - (AtanUnit(ax / ay) - kHalfPiLo);
  }
  if (x < 0) angle = kPiHi - (angle - kPiLo);
  return std::copysign(angle, y);
}

double PortableLog(double x) {
  if (std::isnan(x) || x < 0) return kNaN;
  if (x == 0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  return LogOfPositive(x, 0.0);
}

double PortableAsinh(double x) {
  if (!std::isfinite(x)) return x;
  const double ax = std::fabs(x);
  double result;
  if (ax < 0.25) {
    const double z = ax * ax;
    result = ax + ax * z * Horner(kAsinh.c, z);
  } else if (ax < 0x1p28) {
    // asinh x = log(1 + x + x^2 / (1 + sqrt(1 + x^2))), which keeps x's bits in the sum.
    const double z = ax * ax;
    result = Log1pNonNegative(ax + z / (1.0 + std::sqrt(1.0 + z)));
  } else {
    // sqrt(1 + x^2) is x to the last bit: log 2x.
    result = LogOfPositive(ax, 0.0) + kLn2Hi + kLn2Lo;
  }
  return std::copysign(result, x);
}

double PortableHypot(double x, double y) {
  if (std::isinf(x) || std::isinf(y)) return std::numeric_limits<double>::infinity();
  if (std::isnan(x) || std::isnan(y)) return kNaN;
  double big = std::fabs(x), small = std::fabs(y);
  if (small > big) std::swap(big, small);
  if (big == 0) return 0.0;
  // Scaled by a power of two where the squares would overflow or underflow.
  double scale = 1.0;
  if (big > 0x1p500) {
    scale = 0x1p600;
    big *= 0x1p-600, small *= 0x1p-600;
  } else if (big < 0x1p-500) {
    scale = 0x1p-600;
    big *= 0x1p600, small *= 0x1p600;
  }
  return scale * std::sqrt(big * big + small * small);
}

}  // namespace tolven::platform
