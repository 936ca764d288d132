// Georeference: latitude and longitude on the grid's datum to a Japan Plane Rectangular zone, in
// metres east and north.
//
// A zone on the grid's own datum is a transverse Mercator projection, computed here
// (transverse_mercator.h) as PROJ computes it. A change of datum goes through PROJ, loaded only
// then (proj_library.h); it runs offline (no network grids): it chooses among the
// transformations whose data is on this machine, and the chosen one is named, so an output can
// say how it was placed. The transformations it chooses offline between the three datums
// (translations of geocentric coordinates) are then computed here too, as PROJ computes them, so
// that every build gives the same doubles; any other, PROJ computes.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grid/elevation_grid.h"

namespace tolven::geo {

// The zones this program projects to: 19 zones on the Tokyo datum and the same on JGD2000 and
// JGD2011.
inline constexpr int kFirstTokyoZone = 30161, kLastTokyoZone = 30179;
inline constexpr int kFirstJgd2000Zone = 2443, kLastJgd2000Zone = 2461;
inline constexpr int kFirstJgd2011Zone = 6669, kLastJgd2011Zone = 6687;

// The EPSG code of a --crs text ("EPSG:30169", "epsg:6677" or "6677"); 0 when it is none of the
// zones above.
int ParseZoneCode(std::string_view text);

// Where the zones' definitions come from. Loading PROJ and opening its database cost more than
// writing a whole tile, so the zones and their projections on their own datum are built in (the
// EPSG definitions, which the unit tests hold to the database, and a projection that the unit
// tests hold to PROJ's); a change of datum, where PROJ chooses among the transformations
// installed, always asks the database. kDatabase asks PROJ for everything.
enum class ZoneLookup { kBuiltIn, kDatabase };

// Easting and northing in metres.
struct PlanePoint {
  double east = 0.0;
  double north = 0.0;
};

class TransverseMercator;
class DatumGrid;

// GSI's parameter files for a change of datum (--datum-grid), at most one of each kind.
using DatumGrids = std::vector<std::shared_ptr<const DatumGrid>>;

class Georeference {
 public:
  // The transformation from the geometry's datum to zone epsg_code, or to the Tokyo zone that
  // contains the geometry's centre when epsg_code is 0. Returns nullptr with *error set (one
  // line of text) when it cannot be had; *refused (when given) then tells whether the request
  // cannot be met as asked (PROJ cannot be loaded; datum grids that do not serve the change, or
  // lack the parameters of a point of the geometry) rather than failed.
  //
  // With datum grids, a change between the Tokyo datum, JGD2000 and JGD2011 goes through them
  // on latitude and longitude (TKY2JGD.par between Tokyo and JGD2000, a PatchJGD file between
  // JGD2000 and JGD2011; backwards by iteration) and is then projected on the zone's own datum;
  // a step of the change that no grid given covers is refused, except JGD2000 to JGD2011 after
  // TKY2JGD.par, which is left out with a note as PROJ leaves it out.
  static std::unique_ptr<Georeference> Create(const grid::GridGeometry& geometry, int epsg_code,
                                              std::string* error,
                                              ZoneLookup lookup = ZoneLookup::kBuiltIn,
                                              bool* refused = nullptr,
                                              const DatumGrids& grids = {});
  ~Georeference();
  Georeference(const Georeference&) = delete;
  Georeference& operator=(const Georeference&) = delete;

  int epsg_code() const { return epsg_code_; }
  const std::string& crs_name() const {
    return crs_name_;
  }  // e.g. "JGD2011 / Japan Plane Rectangular CS IX"
  const std::string& operation_name() const {
    return operation_name_;
  }                                                     // the chosen transformation
  double accuracy_metres() const { return accuracy_; }  // -1 when PROJ does not know
  // Whether the transformation changes the datum, so its name is worth telling.
  bool changes_datum() const { return changes_datum_; }
  // What a user should know of the change of datum, one line each (none when the datum stays):
  // the method, its accuracy and area of use, shifts it leaves out, grids not used.
  const std::vector<std::string>& notes() const { return notes_; }
  // Whether only points projected one by one are exact: the shifts of datum grids are bilinear
  // within each third mesh, not smooth across them, so no point is interpolated between others.
  bool projects_every_point() const { return !steps_.empty(); }
  const std::string& proj_definition() const { return proj_definition_; }  // PROJ's pipeline text
  // Whether PROJ itself computes the positions (a pipeline other than the zone's projection after
  // geocentric translations, which the program computes as PROJ does, the same on every build).
  bool computed_by_proj() const { return proj_ != nullptr && series_ == nullptr; }

  // Projects latitudes and longitudes (degrees) in place into eastings and northings (metres);
  // false when any point cannot be projected. Safe on several threads at once for the zones
  // built in; through PROJ, only on one thread at a time.
  bool Project(std::span<double> lat_to_east, std::span<double> lon_to_north) const;
  PlanePoint Project(double lat, double lon) const;

 private:
  Georeference();
  // Moves the points (degrees) through the datum grids in place: the index of the first point
  // that has no parameter, or lat.size() when every point has one.
  std::size_t Shift(std::span<double> lat, std::span<double> lon) const;
  // Why a point has no parameter: which grid, which mesh, which corners.
  std::string NoParameterAt(double lat, double lon) const;
  struct Step {
    std::shared_ptr<const DatumGrid> grid;
    bool inverse = false;  // against the grid's direction
    int from = 0, to = 0;  // the datums (0 Tokyo, 1 JGD2000, 2 JGD2011)
  };
  std::vector<Step> steps_;
  std::vector<std::string> notes_;
  // With datum grids, the zone's projection of the moved points: a lattice of projected nodes
  // 30" x 45" apart over them, interpolated (cubic, as PlaneGrid does) in place of the series,
  // which costs several times more; the series itself off the lattice.
  struct Lattice {
    double south = 0, west = 0, lat_step = 0, lon_step = 0;
    int rows = 0, columns = 0;        // row 0 in the south
    std::vector<double> east, north;  // rows x columns, row by row
  };
  std::unique_ptr<const Lattice> lattice_;
  void ProjectMoved(std::span<double> lat_to_east, std::span<double> lon_to_north) const;
  // A change of datum that PROJ chose as translations of geocentric coordinates, computed here
  // (before the zone's projection, series_) rather than by PROJ: see BuiltInPipeline.
  struct GeocentricShift {
    double from_a = 0, from_f = 0, to_a = 0, to_f = 0;  // the ellipsoids: semi-major axis, 1/f
    double dx = 0, dy = 0, dz = 0;                      // metres
  };
  std::vector<GeocentricShift> shifts_;
  void ShiftGeocentric(std::span<double> lat, std::span<double> lon) const;
  struct Proj;
  std::unique_ptr<Proj> proj_;                        // when PROJ transforms
  std::unique_ptr<const TransverseMercator> series_;  // when the projection is our own
  int epsg_code_ = 0;
  std::string crs_name_;
  std::string operation_name_;
  std::string proj_definition_;
  double accuracy_ = -1.0;
  bool changes_datum_ = false;
};

// The EPSG code of the Tokyo-datum zone for a point: among the zones whose area of use holds it,
// the one whose central meridian is nearest; 0 when none holds it.
int TokyoZoneContaining(double lat, double lon, std::string* error,
                        ZoneLookup lookup = ZoneLookup::kBuiltIn);
// The same for the centre of a grid: the zone Georeference::Create takes for epsg_code 0.
int TokyoZoneOfCentre(const grid::GridGeometry& geometry, std::string* error,
                      ZoneLookup lookup = ZoneLookup::kBuiltIn);

}  // namespace tolven::geo
