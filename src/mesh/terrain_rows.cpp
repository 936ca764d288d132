#include "mesh/terrain_rows.h"

#include <algorithm>
#include <cstdio>

#include "platform/thread_scratch.h"

namespace tolven::mesh {
namespace {

// These texts are the core's only English messages: mesh outputs are a command-line feature.
constexpr char kGridEndedEarly[] = "the elevation grid ended before its last row";
constexpr char kProjectionFailed[] =
    "the projection could not place a row of the grid (too far from the zone)";
constexpr char kCannotReadTwice[] = "this elevation grid cannot be read a second time";

// The valid flags of a row's points from their kinds: land, and sea where it counts as a height.
// Through plain pointers: the compiler cannot tell byte stores from the vectors' own pointers,
// and would load them again for every point.
void ValidFlags(const grid::PointKind* kinds, std::size_t width, bool sea_valid,
                std::uint8_t* valid) {
  for (std::size_t c = 0; c < width; ++c) {
    const grid::PointKind kind = kinds[c];
    valid[c] = kind == grid::PointKind::kLand || (sea_valid && kind == grid::PointKind::kSea);
  }
}

// Every point of a row used, numbered first, first + 1, ... (a count of its own, which the
// stores cannot change, rather than a member read and written for every point).
void NumberEveryPoint(std::uint32_t first, std::size_t width, std::uint8_t* used,
                      std::uint32_t* index) {
  for (std::size_t c = 0; c < width; ++c) {
    used[c] = 1;
    index[c] = first + static_cast<std::uint32_t>(c);
  }
}

// Which cells between rows a and b are faces (1): cell c in slot c + 1 of out, which has
// width + 1 slots, so that slots 0 and width (no cell) stay as they are (0) and each point's two
// cells on a side are slots c and c + 1. Nothing where either row is missing.
void CellFaces(const MeshRow& a, const MeshRow& b, std::size_t width, std::uint8_t* out) {
  if (a.number < 0 || b.number < 0) return;
  const std::uint8_t* av = a.valid.data();
  const std::uint8_t* bv = b.valid.data();
  for (std::size_t c = 0; c + 1 < width; ++c) {
    out[c + 1] = static_cast<std::uint8_t>((av[c] & av[c + 1] & bv[c] & bv[c + 1]) != 0);
  }
}

// A point is used where it has a height and one of the (up to) four cells around it is a face:
// faces_north and faces_south as CellFaces gives them.
inline std::uint8_t UsedPoint(const std::uint8_t* valid, const std::uint8_t* faces_north,
                              const std::uint8_t* faces_south, std::size_t c) {
  return static_cast<std::uint8_t>(valid[c] != 0 && (faces_north[c] | faces_north[c + 1] |
                                                     faces_south[c] | faces_south[c + 1]) != 0);
}

}  // namespace

std::string PlacementText(const Placement& placement) {
  char origin[128];
  std::snprintf(origin, sizeof origin, "origin E %.3f N %.3f subtracted", placement.origin.east,
                placement.origin.north);
  std::string text = "EPSG:" + std::to_string(placement.epsg_code) + " " + placement.crs_name +
                     ", metres; " + origin + "; transformation " + placement.operation_name;
  if (placement.accuracy_metres >= 0) {
    char accuracy[64];
    std::snprintf(accuracy, sizeof accuracy, " (accuracy %g m)", placement.accuracy_metres);
    text += accuracy;
  }
  if (!placement.heights_note.empty()) {
    text += "; " + placement.heights_note;
  } else {
    text += placement.elevation == grid::ElevationRule::kExact
                ? "; heights in metres to 0.1 m"
                : "; heights in whole metres (first four characters of each field)";
  }
  text += placement.sea == SeaAs::kHole ? "; sea left open" : "; sea at the sea value";
  return text;
}

TerrainRows::TerrainRows(grid::ElevationGridSource& source, geo::PlaneGrid& plane, SeaAs sea,
                         OutputHost& host)
    : source_(source), plane_(plane), sea_(sea), host_(host) {
  const auto width = static_cast<std::size_t>(source.geometry().columns);
  for (MeshRow& row : rows_) {
    row.x.resize(width);
    row.y.resize(width);
    row.z.resize(width);
    row.valid.resize(width);
    row.used.resize(width);
    row.index.resize(width);
  }
  kinds_.resize(width);
}

void TerrainRows::LeaveToWorkers(RowFlags flags) {
  leave_placing_ = positions_;
  // Unparsed rows get their used flags and numbers in Complete where they follow from the grid's
  // size; with holes only for a pass that does not read the numbers (the used flags then come
  // from MarkUsed, where the pass reads them).
  leave_parsing_ = (EveryPointValid() || flags != RowFlags::kNumbers) && columns() > 1 &&
                   rows() > 1 && source_.SplitsRows();
  leave_used_ = leave_parsing_ && !EveryPointValid() && flags == RowFlags::kUsed;
}

void TerrainRows::KeepRowsComplete() { leave_parsing_ = leave_placing_ = leave_used_ = false; }

void TerrainRows::MarkUsed(MeshRow& row, const MeshRow& north, const MeshRow& south) const {
  const auto w = static_cast<std::size_t>(columns());
  // As Finalise's.
  thread_local std::vector<std::uint8_t>* north_slot = nullptr;
  thread_local std::vector<std::uint8_t>* south_slot = nullptr;
  std::vector<std::uint8_t>& faces_north = platform::ThreadScratch(north_slot);
  std::vector<std::uint8_t>& faces_south = platform::ThreadScratch(south_slot);
  faces_north.assign(w + 1, 0);
  faces_south.assign(w + 1, 0);
  CellFaces(north, row, w, faces_north.data());
  CellFaces(row, south, w, faces_south.data());
  const std::uint8_t* valid = row.valid.data();
  std::uint8_t* used = row.used.data();
  for (std::size_t c = 0; c < w; ++c) {
    used[c] = UsedPoint(valid, faces_north.data(), faces_south.data(), c);
  }
}

void TerrainRows::Complete(MeshRow& row, const geo::PlaneGrid::Band& band) const {
  if (row.number < 0) return;
  const auto width = static_cast<std::size_t>(columns());
  if (!row.parsed) {
    thread_local std::vector<grid::PointKind>* kinds_slot = nullptr;
    std::vector<grid::PointKind>& kinds = platform::ThreadScratch(kinds_slot);
    kinds.resize(width);
    row.z.resize(width);
    row.valid.resize(width);
    row.used.resize(width);
    row.index.resize(width);
    source_.ParseRowText(row.text, row.z, kinds);
    ValidFlags(kinds.data(), width, sea_ == SeaAs::kValue, row.valid.data());
    if (EveryPointValid()) {
      // Every point is a vertex (see LeaveToWorkers), numbered in row order.
      const auto first = static_cast<std::uint32_t>(static_cast<std::uint64_t>(row.number) * width);
      NumberEveryPoint(first, width, row.used.data(), row.index.data());
    }
    row.parsed = true;
  }
  if (!row.placed) {
    row.x.resize(width);
    row.y.resize(width);
    band.Row(row.number, row.x, row.y);
    row.placed = true;
  }
}

bool TerrainRows::PrepareBand(int first, int last, geo::PlaneGrid::Band* band) {
  if (plane_.Prepare(first, last, band)) return true;
  failure_ = {kProjectionFailed, {}, {}};
  return false;
}

bool TerrainRows::StopAsked() {
  // A source that reads long (FGD documents) gives up on the host's stop request itself: its
  // failure is then the stop.
  host_.HandleOneMessage();
  if (host_.ProcessingFlag() != 0) return false;
  aborted_ = true;
  return true;
}

bool TerrainRows::ReadInto(MeshRow& row, int number) {
  row.number = -1;
  if (number >= rows()) return true;
  row.parsed = !leave_parsing_;
  row.placed = !leave_placing_;
  if (leave_parsing_) {
    if (!source_.ReadRowText(row.text)) {
      if (StopAsked()) return false;
      failure_ = source_.Failure();
      if (failure_.empty()) failure_ = {kGridEndedEarly, {}, {}};
      return false;
    }
    row.number = number;
    return true;
  }
  if (!source_.ReadRow(row.z, kinds_)) {
    if (StopAsked()) return false;
    failure_ = source_.Failure();
    if (failure_.empty()) failure_ = {kGridEndedEarly, {}, {}};
    return false;
  }
  if (positions_ && !leave_placing_ && !plane_.Row(number, row.x, row.y)) {
    failure_ = {kProjectionFailed, {}, {}};
    return false;
  }
  ValidFlags(kinds_.data(), kinds_.size(), sea_ == SeaAs::kValue, row.valid.data());
  row.number = number;
  return true;
}

void TerrainRows::Finalise(MeshRow& row, const MeshRow& north, const MeshRow& south) {
  const int width = columns();
  if (!row.parsed) {  // Complete numbers them
    next_index_ += static_cast<std::uint32_t>(width);
    return;
  }
  if (EveryPointValid() && width > 1 && rows() > 1) {  // every point is a corner of a face
    const auto w = static_cast<std::size_t>(width);
    NumberEveryPoint(next_index_, w, row.used.data(), row.index.data());
    next_index_ += static_cast<std::uint32_t>(w);
    return;
  }
  // Which cells the row shares with the rows north and south of it are faces (see CellFaces).
  const auto w = static_cast<std::size_t>(width);
  faces_north_.assign(w + 1, 0);
  faces_south_.assign(w + 1, 0);
  CellFaces(north, row, w, faces_north_.data());
  CellFaces(row, south, w, faces_south_.data());
  const std::uint8_t* fn = faces_north_.data();
  const std::uint8_t* fs = faces_south_.data();
  std::uint32_t next = next_index_;
  const std::uint8_t* valid = row.valid.data();
  std::uint8_t* used_flags = row.used.data();
  std::uint32_t* index = row.index.data();
  for (std::size_t c = 0; c < w; ++c) {
    const std::uint8_t used = UsedPoint(valid, fn, fs, c);
    used_flags[c] = used;
    index[c] = next;  // its number where used (unused points are never numbered)
    next += used;
  }
  next_index_ = next;
}

bool TerrainRows::Next() {
  if (ended_ || aborted_ || !failure_.empty()) return false;
  if (!started_) {
    started_ = true;
    host_.SetProcessingFlag(1);
    for (MeshRow& row : rows_) row.number = -1;
    head_ = 2;
    next_number_ = 0;
    if (!ReadInto(rows_[0], next_number_++)) return false;
  }
  head_ = (head_ + 1) % 3;
  if (current().number < 0) {
    ended_ = true;  // stays at the end until Restart
    return false;
  }
  if (!ReadInto(rows_[(head_ + 1) % 3], next_number_++)) return false;
  Finalise(rows_[head_], previous(), next());
  host_.PumpOneMessage();
  host_.DeltaProgressPos(1);
  if (host_.ProcessingFlag() == 0) {
    aborted_ = true;
    return false;
  }
  return true;
}

bool TerrainRows::Restart() {
  if (!failure_.empty() || aborted_) return false;
  if (!source_.Rewind()) {
    failure_ = source_.Failure();
    if (failure_.empty()) failure_ = {kCannotReadTwice, {}, {}};
    return false;
  }
  started_ = false;
  ended_ = false;
  next_index_ = 0;
  return true;
}

bool TerrainRows::Survey(TerrainSurvey* survey, bool positions) {
  *survey = {};
  bool any = false;
  // When every point is a vertex the boundary alone gives the plane bounds: the rows need no
  // placing.
  const bool bounds_from_plane = positions && EveryPointValid();
  positions_ = positions && !bounds_from_plane;
  if (CanSurveyPlane() && source_.HeightRange(&survey->min[2], &survey->max[2])) {
    // Every point is a vertex and every cell a face, and the source knows its heights' range:
    // no pass over the rows at all.
    positions_ = true;
    if (positions) return SurveyPlane(survey);
    survey->vertices = static_cast<std::uint64_t>(rows()) * static_cast<std::uint64_t>(columns());
    survey->faces =
        static_cast<std::uint64_t>(rows() - 1) * static_cast<std::uint64_t>(columns() - 1);
    return true;
  }
  if (CanSurveyPlane()) {
    // Every point is a vertex and every cell a face: only the heights need reading.
    while (Next()) {
      for (double z : current().z) {
        if (!any || z < survey->min[2]) survey->min[2] = z;
        if (!any || z > survey->max[2]) survey->max[2] = z;
        any = true;
      }
    }
    survey->faces =
        static_cast<std::uint64_t>(rows() - 1) * static_cast<std::uint64_t>(columns() - 1);
  }
  while (!ended_ && Next()) {
    const MeshRow& row = current();
    // The faces north of the row, as Finalise found them.
    for (const std::uint8_t face : faces_north_) survey->faces += face;
    for (int c = 0; c < columns(); ++c) {
      const auto i = static_cast<std::size_t>(c);
      if (!row.valid[i]) survey->every_point_valid = false;
      if (!row.used[i]) continue;
      const double p[3] = {row.x[i], row.y[i], row.z[i]};
      for (int k = positions_ ? 0 : 2; k < 3; ++k) {  // unplaced rows: heights only
        if (!any || p[k] < survey->min[k]) survey->min[k] = p[k];
        if (!any || p[k] > survey->max[k]) survey->max[k] = p[k];
      }
      any = true;
    }
  }
  survey->vertices = next_index_;
  positions_ = true;
  if (aborted_ || !failure_.empty()) return false;
  if (bounds_from_plane && survey->vertices > 0 &&
      !plane_.Bounds(&survey->min[0], &survey->max[0], &survey->min[1], &survey->max[1])) {
    failure_ = {kProjectionFailed, {}, {}};
    return false;
  }
  return Restart();
}

bool TerrainRows::SurveyPlane(TerrainSurvey* survey) {
  survey->vertices = static_cast<std::uint64_t>(rows()) * static_cast<std::uint64_t>(columns());
  survey->faces =
      static_cast<std::uint64_t>(rows() - 1) * static_cast<std::uint64_t>(columns() - 1);
  survey->every_point_valid = true;
  if (!plane_.Bounds(&survey->min[0], &survey->max[0], &survey->min[1], &survey->max[1])) {
    failure_ = {kProjectionFailed, {}, {}};
    return false;
  }
  return true;
}

MeshResult TerrainRows::Finish(OutputStream& out, const Closing& closing) {
  if (closing.mark_complete) MarkCompleteIfWhole(out);
  if (!closing.trailer.empty()) out.Append(closing.trailer);
  // The writing thread ends with the last writes; the patches go over them from here.
  out.Close();
  if (closing.patches && !out.failed()) {
    for (const OutputPatch& patch : closing.patches()) {
      if (!out.Rewrite(patch.offset, patch.bytes.data(), patch.bytes.size())) break;
    }
  }
  return Result(out);
}

MeshResult TerrainRows::Result(const OutputStream& out) const {
  MeshResult result;
  if (out.failed()) {
    result.status = MeshStatus::kWriteFailed;
    result.message = out.failure();
  } else if (!failure_.empty()) {
    result.status = MeshStatus::kSourceFailed;
    result.message = failure_;
  } else if (aborted_ || !complete_) {
    result.status = MeshStatus::kAborted;
  }
  return result;
}

}  // namespace tolven::mesh
