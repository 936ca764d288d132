// DatumGrid: one of GSI's parameter files for a change of datum by grid, the official method:
// TKY2JGD.par (Tokyo datum to JGD2000) or a PatchJGD file such as touhokutaiheiyouoki2011.par
// (JGD2000 to JGD2011, where an earthquake moved the ground).
//
// A file is text: header lines (2 in TKY2JGD.par, 16 in a PatchJGD file), then one line per third
// mesh (30" of latitude by 45" of longitude): its 8-digit mesh code, then the shifts dB and dL of
// latitude and longitude in seconds, which stand at the mesh's south-western corner. A point's
// shift is the bilinear interpolation of the four parameters at the corners of the mesh that holds
// it; where any of the four is missing the point has none, and is never moved by another method.
// PatchJGD(H) files, which hold height corrections (dH, metres) instead, are refused by name:
// heights are written as the data gives them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolven::geo {

enum class DatumGridKind {
  kTokyoToJgd2000,    // TKY2JGD.par
  kJgd2000ToJgd2011,  // a PatchJGD file
};

class DatumGrid {
  struct Parameter {
    double d_lat = 0.0, d_lon = 0.0;  // seconds
  };

 public:
  // Reads a parameter file named in UTF-8 (as the command line gives it); nullptr with *error
  // (one line naming the file, and the line where it is wrong) when it cannot be read or is no
  // horizontal parameter file.
  static std::unique_ptr<DatumGrid> Read(const std::string& path, std::string* error);
  // The same from the file's text; name stands for the file in messages.
  static std::unique_ptr<DatumGrid> Parse(std::string_view text, const std::string& name,
                                          std::string* error);

  DatumGridKind kind() const { return kind_; }
  const std::string& name() const { return name_; }  // as given to Read
  std::string file_name() const;                     // its last component, for the outputs
  std::size_t size() const { return parameters_.size(); }

  // The mesh of the last point shifted, and its corners' parameters, so that points in a row
  // look their mesh up once: one for each run of points (and thread).
  class Cell {
    friend class DatumGrid;
    std::int64_t row = -1, column = -1;
    const Parameter* corner[4] = {};
  };

  // The shift of a point (degrees) in degrees, added to the source datum's latitude and longitude.
  // False when the mesh holding the point lacks a parameter at any of its corners.
  bool Shift(double lat, double lon, double* d_lat, double* d_lon, Cell* cell) const;
  bool Shift(double lat, double lon, double* d_lat, double* d_lon) const {
    Cell cell;
    return Shift(lat, lon, d_lat, d_lon, &cell);
  }

  // Why a point has no shift: the mesh holding it and the corners' codes missing, as text.
  std::string MissingAt(double lat, double lon) const;

 private:
  DatumGrid() = default;
  const Parameter* Find(std::int64_t row, std::int64_t column) const;

  DatumGridKind kind_ = DatumGridKind::kTokyoToJgd2000;
  std::string name_;
  // Keyed by the third mesh's row (30" steps of latitude from the equator) and column (45"
  // steps of longitude from 100 degrees east).
  std::unordered_map<std::int64_t, Parameter> parameters_;
};

// The files of --datum-grid, read in order; false with *error (as Read gives it) at the first
// that cannot be used.
bool ReadDatumGrids(const std::vector<std::string>& paths,
                    std::vector<std::shared_ptr<const DatumGrid>>* grids, std::string* error);

// The third-mesh code (8 digits) of the mesh at row and column as above, and back; false when
// the code is no third-mesh code.
std::int64_t ThirdMeshCode(std::int64_t row, std::int64_t column);
bool ThirdMeshOfCode(std::int64_t code, std::int64_t* row, std::int64_t* column);

// Text for a position in messages: "35.7000000 N 139.7000000 E".
std::string PositionText(double lat, double lon);

}  // namespace tolven::geo
