#include "geo/transverse_mercator.h"

#include <cmath>
#include <limits>

#include "platform/portable_math.h"

namespace tolven::geo {
namespace {

constexpr double kRadiansPerDegree = M_PI / 180.0;

// Beyond this Mercator longitude eta the series no longer follows the projection; PROJ reports
// such points as out of range, and so does Forward.
constexpr double kMaxEta = 2.623395162778;

// A coefficient of the series as a polynomial in n: row k (k = 1..6) starts at n^k and holds the
// factors of n^k, n^(k+1), ... n^6 as fractions.
struct Fraction {
  double numerator, denominator;
};
using SeriesRows = Fraction[TransverseMercator::kOrder][TransverseMercator::kOrder];

// chi - phi, the conformal less the geodetic latitude, as a sum of sin(2k phi) (Karney 2011,
// eq. 11 expanded in n).
constexpr SeriesRows kConformalRows = {
    {{-2, 1}, {2, 3}, {4, 3}, {-82, 45}, {32, 45}, {4642, 4725}},
    {{5, 3}, {-16, 15}, {-13, 9}, {904, 315}, {-1522, 945}},
    {{-26, 15}, {34, 21}, {8, 5}, {-12686, 2835}},
    {{1237, 630}, {-12, 5}, {-24832, 14175}},
    {{-734, 315}, {109598, 31185}},
    {{444337, 155925}},
};

// Krüger's alpha_k, from the conformal sphere to the projection (Karney 2011, eq. 35).
constexpr SeriesRows kAlphaRows = {
    {{1, 2}, {-2, 3}, {5, 16}, {41, 180}, {-127, 288}, {7891, 37800}},
    {{13, 48}, {-3, 5}, {557, 1440}, {281, 630}, {-1983433, 1935360}},
    {{61, 240}, {-103, 140}, {15061, 26880}, {167603, 181440}},
    {{49561, 161280}, {-179, 168}, {6601661, 7257600}},
    {{34729, 80640}, {-3418889, 1995840}},
    {{212378941, 319334400}},
};

// The six coefficients at this n, each polynomial evaluated by Horner's rule.
std::array<double, TransverseMercator::kOrder> Coefficients(const SeriesRows& rows, double n) {
  std::array<double, TransverseMercator::kOrder> result{};
  double n_power = 1.0;
  for (int k = 0; k < TransverseMercator::kOrder; ++k) {
    n_power *= n;
    const int terms = TransverseMercator::kOrder - k;
    double sum = 0.0;
    for (int j = terms - 1; j >= 0; --j) {
      sum = sum * n + rows[k][j].numerator / rows[k][j].denominator;
    }
    result[k] = n_power * sum;
  }
  return result;
}

// sum c[k-1] sin(2k theta), k = 1..6, by Clenshaw's recurrence.
double SineSeries(const std::array<double, TransverseMercator::kOrder>& c, double theta) {
  double sin_2theta = 0.0, cos_2theta = 0.0;
  platform::PortableSinCos(2.0 * theta, &sin_2theta, &cos_2theta);
  const double two_cos = 2.0 * cos_2theta;
  double b1 = 0.0, b2 = 0.0;
  for (int k = TransverseMercator::kOrder - 1; k >= 0; --k) {
    const double b0 = -b2 + two_cos * b1 + c[k];
    b2 = b1;
    b1 = b0;
  }
  return b1 * sin_2theta;
}

}  // namespace

TransverseMercator::TransverseMercator(Ellipsoid ellipsoid, double lat0_degrees,
                                       double lon0_degrees, double k0)
    : a_(ellipsoid.semi_major_axis), lon0_(lon0_degrees * kRadiansPerDegree) {
  const double f = 1.0 / ellipsoid.inverse_flattening;
  // The third flattening (a - b) / (a + b).
  const double n = f / (2.0 - f);
  const double n2 = n * n;
  conformal_ = Coefficients(kConformalRows, n);
  alpha_ = Coefficients(kAlphaRows, n);
  // The rectifying radius over a (Karney 2011, eq. 14), times the scale on the central meridian.
  radius_ = k0 / (1.0 + n) * (1.0 + n2 * (1.0 / 4 + n2 * (1.0 / 64 + n2 / 256)));
  // On the central meridian the conformal sphere's xi is the conformal latitude itself.
  const double chi0 = ConformalLatitude(lat0_degrees * kRadiansPerDegree);
  northing_offset_ = -radius_ * (chi0 + SineSeries(alpha_, chi0));
}

double TransverseMercator::ConformalLatitude(double phi) const {
  return phi + SineSeries(conformal_, phi);
}

void TransverseMercator::Forward(std::span<double> lat_to_east,
                                 std::span<double> lon_to_north) const {
  const std::size_t count = lat_to_east.size();
  for (std::size_t i = 0; i < count; ++i) {
    const double chi = ConformalLatitude(lat_to_east[i] * kRadiansPerDegree);
    const double lambda = lon_to_north[i] * kRadiansPerDegree - lon0_;
    // The conformal sphere's transverse Mercator: xi' along the meridian, eta' across it.
    double sin_chi = 0.0, cos_chi = 0.0, sin_lambda = 0.0, cos_lambda = 0.0;
    platform::PortableSinCos(chi, &sin_chi, &cos_chi);
    platform::PortableSinCos(lambda, &sin_lambda, &cos_lambda);
    const double cos_chi_cos_lambda = cos_chi * cos_lambda;
    // With d = hypot(sin chi, cos chi cos lambda): tan xi' = sin chi / (cos chi cos lambda) and
    // sinh eta' = sin lambda cos chi / d, where 1 + sinh^2 eta' = 1 / d^2. The double angles of
    // the series follow without further sines, cosines or exponentials.
    const double inverse_d = 1.0 / platform::PortableHypot(sin_chi, cos_chi_cos_lambda);
    const double sinh_eta = sin_lambda * cos_chi * inverse_d;
    double xi = platform::PortableAtan2(sin_chi, cos_chi_cos_lambda);
    double eta = platform::PortableAsinh(sinh_eta);
    // zeta = xi' + i eta' to the ellipsoid's projection: zeta + sum alpha_k sin(2k zeta), summed by
    // Clenshaw's recurrence in complex numbers (written out: real and imaginary parts).
    const double two_inverse_d = 2.0 * inverse_d;
    const double two_inverse_d2 = two_inverse_d * inverse_d;
    const double cos_term = cos_chi_cos_lambda * two_inverse_d2;
    const double sin_2xi = sin_chi * cos_term;                   // 2 tan / (1 + tan^2)
    const double cos_2xi = cos_chi_cos_lambda * cos_term - 1.0;  // 2 cos^2 - 1
    const double sinh_2eta = sinh_eta * two_inverse_d;           // 2 sinh cosh
    const double cosh_2eta = two_inverse_d2 - 1.0;               // 2 cosh^2 - 1
    const double two_cos_re = 2.0 * cos_2xi * cosh_2eta;         // 2 cos(2 zeta)
    const double two_cos_im = -2.0 * sin_2xi * sinh_2eta;
    double b1_re = 0.0, b1_im = 0.0, b2_re = 0.0, b2_im = 0.0;
    for (int k = kOrder - 1; k >= 0; --k) {
      const double b0_re = -b2_re + two_cos_re * b1_re - two_cos_im * b1_im + alpha_[k];
      const double b0_im = -b2_im + two_cos_im * b1_re + two_cos_re * b1_im;
      b2_re = b1_re;
      b2_im = b1_im;
      b1_re = b0_re;
      b1_im = b0_im;
    }
    const double sin_re = sin_2xi * cosh_2eta;  // sin(2 zeta)
    const double sin_im = cos_2xi * sinh_2eta;
    xi += sin_re * b1_re - sin_im * b1_im;
    eta += sin_re * b1_im + sin_im * b1_re;
    if (!(std::fabs(eta) <= kMaxEta)) {
      lat_to_east[i] = lon_to_north[i] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    lat_to_east[i] = a_ * (radius_ * eta);
    lon_to_north[i] = a_ * (radius_ * xi + northing_offset_);
  }
}

}  // namespace tolven::geo
