// ElevationGridSource: an elevation grid read row by row, north to south, with the real position
// and spacing of its points, so that writers of georeferenced formats need not know where the
// heights come from (50 m mesh tiles, FGD DEM files, a mosaic of several sources).
//
// A source streams: it holds at most a few rows, whatever the size of the grid.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/user_message.h"

namespace tolven::grid {

// The geodetic datum the latitudes and longitudes refer to.
enum class Datum { kTokyo, kJgd2000, kJgd2011, kJgd2024 };

// The datum's short name: "Tokyo", "JGD2000", "JGD2011", "JGD2024".
inline const char* DatumName(Datum datum) {
  switch (datum) {
    case Datum::kTokyo:
      return "Tokyo";
    case Datum::kJgd2000:
      return "JGD2000";
    case Datum::kJgd2011:
      return "JGD2011";
    case Datum::kJgd2024:
      return "JGD2024";
  }
  return "?";
}

// The EPSG code of the datum's geographic 2D CRS: Tokyo 4301, JGD2000 4612, JGD2011 6668.
// JGD2024 takes JGD2011's (the two differ by centimetres, and PROJ here has no JGD2024).
inline int GeographicEpsg(Datum datum) {
  switch (datum) {
    case Datum::kTokyo:
      return 4301;
    case Datum::kJgd2000:
      return 4612;
    case Datum::kJgd2011:
    case Datum::kJgd2024:
      return 6668;
  }
  return 6668;
}

// What a grid point holds.
enum class PointKind : std::uint8_t {
  kLand,    // a height (also inland water with a known level)
  kSea,     // sea; its height is the source's sea value (writers may instead leave a hole)
  kNoData,  // no height at all (outside the data, missing tiles, "no data" points)
};

// Where the grid's points lie. Point (row r, column c) is at latitude north_lat - r * lat_step and
// longitude west_lon + c * lon_step, in decimal degrees on datum; rows run north to south,
// columns west to east.
struct GridGeometry {
  int rows = 0;
  int columns = 0;
  double north_lat = 0.0;
  double west_lon = 0.0;
  double lat_step = 0.0;  // degrees between neighbouring rows, > 0
  double lon_step = 0.0;  // degrees between neighbouring columns, > 0
  Datum datum = Datum::kTokyo;

  // The latitude of the southern row and the longitude of the eastern column.
  double south_lat() const { return north_lat - (rows - 1) * lat_step; }
  double east_lon() const { return west_lon + (columns - 1) * lon_step; }
};

class ElevationGridSource {
 public:
  virtual ~ElevationGridSource() = default;

  virtual const GridGeometry& geometry() const = 0;

  // Reads the next row, north to south, into heights and kinds (each geometry().columns long).
  // heights are metres; for kNoData points the height is unspecified. Returns false when the row
  // cannot be read (Failure() then says why) or when every row has been read.
  virtual bool ReadRow(std::span<double> heights, std::span<PointKind> kinds) = 0;

  // The first failure (which file, what is wrong); empty while nothing failed.
  virtual UserMessage Failure() const = 0;

  // Starts again before row 0, for writers that must survey the grid (counts, bounds) before
  // they write. False when this source cannot be read twice (Failure() may say why).
  virtual bool Rewind() { return false; }

  // False when no point can be kNoData (every point is land or sea), so a writer may count its
  // faces from the grid's size without reading it first.
  virtual bool MayHaveNoData() const { return true; }

  // Sources that can read a row apart from parsing it, so that the parsing runs on other
  // threads: ReadRowText gives the next row in the source's own form (ReadRow's false cases
  // alike), ParseRowText turns it into ReadRow's heights and kinds and may be called on several
  // threads at once. ReadRow is ReadRowText then ParseRowText.
  virtual bool SplitsRows() const { return false; }
  virtual bool ReadRowText(std::string& text) {
    (void)text;
    return false;
  }
  virtual void ParseRowText(std::string_view text, std::span<double> heights,
                            std::span<PointKind> kinds) const {
    (void)text;
    (void)heights;
    (void)kinds;
  }

  // The lowest and highest height of the grid's land and sea points, found without ReadRow
  // (faster than a pass over the rows, or not at all: then false and nothing changes). The next
  // ReadRow still gives row 0.
  virtual bool HeightRange(double* lowest, double* highest) {
    (void)lowest;
    (void)highest;
    return false;
  }
};

}  // namespace tolven::grid
