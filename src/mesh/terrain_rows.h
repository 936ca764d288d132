// TerrainRows: an elevation grid placed in its plane coordinates, read row by row with one row
// of look-ahead, so that every writer knows for each point whether a face uses it and for each
// cell whether it is a face.
//
// A cell (the square between two neighbouring rows and columns) is a face when its four corners
// have heights: sea points count as heights with --sea-as value and as holes with --sea-as hole,
// points without data are always holes. A point is a vertex when a face uses it; vertices are
// numbered in row order (north to south, west to east), from 0.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "geo/georeference.h"
#include "geo/plane_grid.h"
#include "grid/elevation_grid.h"
#include "grid/tile_grid_source.h"
#include "host/output_host.h"
#include "mesh/mesh_result.h"
#include "output/output_stream.h"

namespace tolven::mesh {

enum class SeaAs { kValue, kHole };

// What a pass over the rows reads of each row besides its heights, positions and valid flags:
// the vertex numbers (and used flags), the used flags alone, or neither. Where the numbers are not
// read, workers can parse the rows even with holes (the numbers run through the whole grid; the
// used flags follow from the rows around).
enum class RowFlags { kNumbers, kUsed, kValidOnly };

// Where the grid was placed and how, for the metadata every output carries.
struct Placement {
  geo::PlanePoint origin;  // subtracted from every position
  int epsg_code = 0;
  std::string crs_name;         // PROJ's name of the CRS
  std::string operation_name;   // the transformation PROJ chose
  double accuracy_metres = -1;  // its accuracy, -1 when unknown
  grid::ElevationRule elevation = grid::ElevationRule::kFourCharacters;
  // What the heights are, when the elevation rule does not say it (FGD DEM values); empty: the
  // rule's own words.
  std::string heights_note;
  SeaAs sea = SeaAs::kValue;
};

// One line of text describing a placement (CRS, origin, transformation, elevation rule), ASCII.
std::string PlacementText(const Placement& placement);

struct MeshRow {
  int number = -1;                   // the grid row, -1 when there is none
  std::vector<double> x, y, z;       // metres east and north of the origin, height
  std::vector<std::uint8_t> valid;   // the point has a height a face may use
  std::vector<std::uint8_t> used;    // a face uses the point
  std::vector<std::uint32_t> index;  // its vertex number, where used
  // Rows whose parsing or placing was left to RowPipeline's workers (TerrainRows::LeaveToWorkers)
  // have only their number and, unparsed, their text until TerrainRows::Complete.
  bool parsed = true;  // z, valid, used and index are there; otherwise text holds the row
  bool placed = true;  // x and y are there
  std::string text;
};

// The refusal of a grid in which no cell is a face (every point sea with --sea-as hole, or
// without data): a file of no faces would be an empty STL, OBJ or DXF and an invalid glTF.
inline constexpr char kNothingToWrite[] =
    "nothing to write: no cell of the grid has heights at all four corners (sea left open, or no "
    "data)";

// What a first pass over the grid finds.
struct TerrainSurvey {
  std::uint64_t vertices = 0;  // points that a face uses
  std::uint64_t faces = 0;     // complete cells
  double min[3] = {0, 0, 0};   // bounds of the vertices (x, y, z); zeros when there are none
  double max[3] = {0, 0, 0};
  bool every_point_valid = true;
};

// The height range of a grid found as its rows are formatted, for a header that is written over
// once they are (OutputStream::Rewrite) instead of surveyed first: each row's own range, recorded
// by whichever thread formats the row, then taken in row order, only a lower (or higher) value
// replacing a bound, as a survey finds them.
class HeightSpans {
 public:
  // Room for a grid of rows rows; 0 for none (Record then does nothing).
  explicit HeightSpans(int rows) : spans_(static_cast<std::size_t>(std::max(0, rows))) {}
  // Any thread, each row once.
  void Record(const MeshRow& row) {
    if (spans_.empty() || row.z.empty()) return;
    Span span{row.z.front(), row.z.front()};
    for (const double z : row.z) {
      span.low = z < span.low ? z : span.low;
      span.high = z > span.high ? z : span.high;
    }
    spans_[static_cast<std::size_t>(row.number)] = span;
  }
  // Once every row was recorded.
  void Bounds(double* low, double* high) const {
    if (spans_.empty()) return;
    *low = spans_.front().low;
    *high = spans_.front().high;
    for (const Span& span : spans_) {
      if (span.low < *low) *low = span.low;
      if (span.high > *high) *high = span.high;
    }
  }

 private:
  struct Span {
    double low = 0, high = 0;
  };
  std::vector<Span> spans_;
};

class TerrainRows {
 public:
  TerrainRows(grid::ElevationGridSource& source, geo::PlaneGrid& plane, SeaAs sea,
              OutputHost& host);

  const grid::GridGeometry& geometry() const { return source_.geometry(); }
  geo::PlaneGrid& plane() { return plane_; }
  int columns() const { return source_.geometry().columns; }
  int rows() const { return source_.geometry().rows; }

  // Moves to the next row (the first one on the first call): current() is then complete with its
  // used flags and vertex numbers, previous() is the row north of it (number -1 for row 0).
  // False after the last row, on a failure, or when the host stopped the run; Going() tells
  // which.
  bool Next();
  const MeshRow& previous() const { return rows_[(head_ + 2) % 3]; }
  const MeshRow& current() const { return rows_[head_]; }
  const MeshRow& next() const { return rows_[(head_ + 1) % 3]; }

  // Whether cell c (between columns c and c + 1) of the current row and the one north of it
  // is a face.
  bool FaceNorthOf(int c) const {
    const MeshRow& a = previous();
    const MeshRow& b = current();
    const auto i = static_cast<std::size_t>(c);
    return a.number >= 0 && (a.valid[i] & a.valid[i + 1] & b.valid[i] & b.valid[i + 1]);
  }

  // Stopped by the host, or failed?
  bool aborted() const { return aborted_; }
  const UserMessage& failure() const { return failure_; }
  std::uint64_t vertices_numbered() const { return next_index_; }

  // Reads the whole grid once for its counts and bounds, then rewinds. Without positions the
  // x and y bounds stay 0; a grid whose every point is a vertex takes them from the plane's
  // boundary instead of placing every row. False when reading or rewinding failed
  // (failure()) or the host stopped the run.
  bool Survey(TerrainSurvey* survey, bool positions = true);
  // Whether SurveyPlane can take the place of Survey: every point is a vertex, in two rows and
  // two columns at least.
  bool CanSurveyPlane() const { return EveryPointValid() && columns() > 1 && rows() > 1; }
  // The counts and the x and y bounds of such a grid, from its size and the plane's boundary,
  // without reading a row; the height bounds stay 0 (a writer that finds them as it writes can
  // do without Survey). False (failure()) when the projection fails.
  bool SurveyPlane(TerrainSurvey* survey);

  // Whether every point is sure to be a vertex: sea counts as a height and the source has no
  // points without data. The counts then follow from the grid's size.
  bool EveryPointValid() const { return sea_ == SeaAs::kValue && !source_.MayHaveNoData(); }
  // Starts again at row 0.
  bool Restart();

  // Leaves the placing of rows (and, where the source can and every point is a vertex or the
  // pass does not read the numbers, their parsing) to whoever calls Complete: RowPipeline's
  // workers. Next then only reads.
  void LeaveToWorkers(RowFlags flags = RowFlags::kNumbers);
  void KeepRowsComplete();  // Next completes every row again (the default)
  // Parses and places what Next left of a row; band must be prepared for the row's number. Safe
  // to call on several threads at once (it reads the source's settings only). A row with holes
  // parsed here has its valid flags, not its used flags and numbers (see MarkUsed).
  void Complete(MeshRow& row, const geo::PlaneGrid::Band& band) const;
  // Whether rows completed by Complete still need MarkUsed: parsed there, with holes, for a pass
  // that reads the used flags.
  bool LeavesUsedFlags() const { return leave_used_; }
  // The used flags of a row parsed by Complete, from its valid flags and those of the rows north
  // and south of it (completed too). Safe on several threads at once.
  void MarkUsed(MeshRow& row, const MeshRow& north, const MeshRow& south) const;
  // Prepares band for rows first..last; false (failure() set, Next ends) when the projection fails.
  bool PrepareBand(int first, int last, geo::PlaneGrid::Band* band);

  // How the run ended, given the output.
  MeshResult Result(const OutputStream& out) const;

  // The closing steps of every mesh writer after its last rows (see Finish).
  struct Closing {
    // Marks the run complete when it reached the end whole (MarkCompleteIfWhole); false where
    // the writer marks it itself.
    bool mark_complete = true;
    std::string trailer;  // the bytes after the last rows
    // Made once the rest is written, unless it is empty or a write failed: the patches to write
    // over the bytes already written, in order (a later one not after a failed one).
    std::function<std::vector<OutputPatch>()> patches;
  };
  // Marks the run complete if whole, appends the trailer, ends the output's writing thread
  // (OutputStream::Close: its last writes), writes the patches from this thread, and says how
  // the run ended. Only Result may follow.
  MeshResult Finish(OutputStream& out, const Closing& closing);
  void MarkComplete() { complete_ = true; }
  // Marks the run complete when its last pass reached the end: not aborted, no tile failed, and
  // the output took every byte.
  void MarkCompleteIfWhole(const OutputStream& out) {
    if (!aborted() && failure().empty() && !out.failed()) complete_ = true;
  }

 private:
  // After a row that could not be read: whether the host asks to stop (then it is aborted).
  bool StopAsked();
  bool ReadInto(MeshRow& row, int number);
  void Finalise(MeshRow& row, const MeshRow& north, const MeshRow& south);

  grid::ElevationGridSource& source_;
  geo::PlaneGrid& plane_;
  SeaAs sea_;
  OutputHost& host_;
  MeshRow rows_[3];
  int head_ = 2;         // rows_[head_] is current()
  int next_number_ = 0;  // the grid row read next
  bool started_ = false;
  bool ended_ = false;          // the last row was passed
  bool positions_ = true;       // whether rows are placed (false during a survey without positions)
  bool leave_parsing_ = false;  // Next leaves parsing to Complete
  bool leave_placing_ = false;  // Next leaves placing to Complete
  bool leave_used_ = false;     // rows with holes parsed by Complete need MarkUsed
  bool aborted_ = false;
  bool complete_ = false;
  std::uint32_t next_index_ = 0;
  std::vector<grid::PointKind> kinds_;
  // The current row's cells with the rows north and south of it that are faces (1), cell c in
  // slot c + 1; Finalise's, and the survey's count. Empty where every point is a vertex.
  std::vector<std::uint8_t> faces_north_, faces_south_;
  UserMessage failure_;
};

}  // namespace tolven::mesh
