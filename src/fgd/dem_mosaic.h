// DemMosaic: FGD DEM meshes (5 m and 10 m, neighbouring or not) as one elevation grid at one
// resolution, streamed north to south. Where meshes overlap, finer data wins point by point and
// coarser data fills what the finer lacks; where no mesh has data the points are no data.
//
// Only the meshes the current row crosses are held, decoded (4 bytes a point: 135 KB for a 5 m
// mesh, 3.4 MB for a 10 m one), and each is freed once the rows have passed it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fgd/dem_inputs.h"
#include "grid/elevation_grid.h"

namespace tolven::fgd {

// A latitude/longitude box in decimal degrees, corners in any order.
struct LatLonBox {
  double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
};

struct MosaicOptions {
  int resolution_m = 0;                    // 5 or 10; 0: the finest of the inputs
  std::optional<LatLonBox> bbox;           // keep the points inside it
  int step = 1;                            // keep every step-th row and column
  double sea_height = 0.0;                 // the height given to sea points
  StopRequested stop_requested = nullptr;  // asked while the meshes are read
  // Threads that decode meshes ahead of the rows (MeshPrefetch); 1: the reading thread decodes
  // each mesh when the rows reach it.
  int decode_threads = 1;
};

// Parses "LAT1,LON1,LAT2,LON2"; nullopt when it is not four numbers in range.
std::optional<LatLonBox> ParseLatLonBox(std::string_view text);

class MeshPrefetch;

class DemMosaic : public grid::ElevationGridSource {
 public:
  // Lays the inputs out (from their headers; no tuple is read yet). Refuses mixed datums, a box
  // outside the data, a step below 1, a resolution other than 5 or 10.
  static std::unique_ptr<DemMosaic> Create(DemInputs inputs, const MosaicOptions& options,
                                           UserMessage* failure);
  ~DemMosaic() override;

  const grid::GridGeometry& geometry() const override { return geometry_; }
  bool ReadRow(std::span<double> heights, std::span<grid::PointKind> kinds) override;
  UserMessage Failure() const override { return failure_; }
  // How the first failure failed: refused input, a failure to read, or a stop request.
  FailureKind failure_kind() const { return failure_kind_; }
  // Starts again before row 0; the meshes are read again as the rows reach them.
  bool Rewind() override;

  int resolution_m() const { return resolution_m_; }
  // The meshes in the order they are preferred (finest, best type, newest first).
  const std::vector<FoundDem>& meshes() const { return meshes_; }
  // Duplicates left out (the same mesh, type and date given twice): cp932 text, the names in it
  // too.
  const std::vector<std::string>& duplicates() const { return duplicates_; }
  // The most decoded points held at once so far, those decoded ahead of the rows included
  // (memory: 4 bytes each).
  std::int64_t peak_cells() const { return peak_cells_; }

 private:
  DemMosaic() = default;
  bool Load(std::size_t mesh);
  void Unload(std::size_t mesh);
  // The meshes row latitude lat crosses, in active_; those it has passed are unloaded.
  void UpdateActive(std::int64_t lat);

  grid::GridGeometry geometry_;
  int resolution_m_ = 0;
  std::vector<FoundDem> meshes_;
  std::vector<std::string> duplicates_;
  // The lattice, in twentieths of an arc second (doubled units, so every centre is whole).
  std::int64_t top_centre_ = 0;   // latitude of row 0's centre
  std::int64_t left_centre_ = 0;  // longitude of column 0's centre
  std::int64_t spacing_ = 0;      // between kept rows and columns
  double sea_height_ = 0.0;
  int row_ = 0;
  std::vector<std::unique_ptr<DemGrid>> loaded_;  // per mesh, while the rows cross it
  std::vector<std::size_t> by_north_;             // mesh indices, northernmost first
  std::size_t next_north_ = 0;                    // by_north_ before it have joined active_
  std::vector<std::size_t> active_;  // meshes the current row crosses, in preference order
  // For meshes finer than the grid: the four mesh points in each grid point's cell, this row.
  std::vector<std::int32_t> quarters_;
  std::int64_t held_cells_ = 0;
  std::int64_t peak_cells_ = 0;
  StopRequested stop_ = nullptr;
  DemOpener opener_;
  int decode_threads_ = 1;
  std::unique_ptr<MeshPrefetch> prefetch_;  // with more than one decoding thread
  UserMessage failure_;
  FailureKind failure_kind_ = FailureKind::kRefused;
};

// Finds the inputs in paths and lays them out; on failure *kind (when given) says how it failed.
std::unique_ptr<DemMosaic> OpenDemMosaic(const std::vector<std::string>& paths,
                                         const MosaicOptions& options, UserMessage* failure,
                                         FailureKind* kind = nullptr);

// A description of what paths hold, as --list prints it: every mesh with its type, date, datum,
// start point, point types and no-data share, then the grid the options make of them. Reads
// every mesh once, one at a time. cp932 text, like every text of the core; empty on failure.
// When the meshes cannot make one grid (mixed datums, a box outside them) the text describes
// them and ends with the refusal, which is also set as *failure.
std::string ListDemInputs(const std::vector<std::string>& paths, const MosaicOptions& options,
                          UserMessage* failure, FailureKind* kind = nullptr);

}  // namespace tolven::fgd
