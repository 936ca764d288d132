// TransverseMercator: the Gauss-Krüger projection of an ellipsoid, by Krüger's series in the third
// flattening n carried to n^6 (in the form of Engsager and Poder 2007 and of Karney 2011,
// "Transverse Mercator with an accuracy of a few nanometers"), the method PROJ uses by default
// for +proj=tmerc. Within a few thousand kilometres of the central meridian the series is exact to
// a few nanometres; over the Japan Plane Rectangular zones it agrees with PROJ to round-off.
// Its sines, cosines and the rest are the program's own (platform/portable_math.h), so a position
// is the same double on every build and system.
//
// Built once, it holds nothing that changes: Forward may run on several threads at once.
#pragma once

#include <array>
#include <span>

namespace tolven::geo {

struct Ellipsoid {
  double semi_major_axis;     // metres
  double inverse_flattening;  // 1/f
};
inline constexpr Ellipsoid kBessel1841{6377397.155, 299.1528128};
inline constexpr Ellipsoid kGrs80{6378137.0, 298.257222101};

class TransverseMercator {
 public:
  static constexpr int kOrder = 6;

  // Latitude of origin and central meridian in degrees; k0 the scale on the central meridian. No
  // false easting or northing: the origin's easting and northing are 0.
  TransverseMercator(Ellipsoid ellipsoid, double lat0_degrees, double lon0_degrees, double k0);

  // Latitudes and longitudes (degrees) in place into eastings and northings (metres). A point too
  // far from the central meridian for the series (some 150 degrees of longitude) becomes NaN.
  void Forward(std::span<double> lat_to_east, std::span<double> lon_to_north) const;

 private:
  double ConformalLatitude(double phi) const;

  double a_;                              // semi-major axis
  double lon0_;                           // radians
  double radius_;                         // k0 times the rectifying radius over a
  double northing_offset_;                // minus the northing of the latitude of origin, over a
  std::array<double, kOrder> conformal_;  // chi - phi = sum conformal_[k-1] sin(2k phi)
  std::array<double, kOrder> alpha_;      // Krüger's alpha_1..alpha_6
};

}  // namespace tolven::geo
