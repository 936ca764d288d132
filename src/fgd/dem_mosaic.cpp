#include "fgd/dem_mosaic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "fgd/mesh_prefetch.h"
#include "text/cp932.h"
#include "text/message_pattern.h"

namespace tolven::fgd {
namespace {

int LetterRank(char letter) { return letter == 0 ? 3 : letter - 'A'; }

// Floor and ceiling of a / b for b > 0 and any a.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// A mosaic whose rectangle lies mostly outside every mesh (meshes far apart) is refused unless a
// box is asked for: more than this share of it, in a grid of more points than this (a 10 m
// secondary mesh has 843,750; a few neighbouring ones with gaps stay well below).
constexpr double kMostlyEmpty = 0.5;
constexpr std::int64_t kLargestSparseGrid = std::int64_t{1} << 24;

// The share of the meshes' rectangle that no mesh covers, counted in tertiary meshes (30" x 45",
// the 5 m mesh; a 10 m mesh covers 10 x 10 of them), on which every mesh's bounds lie.
double EmptyShare(const std::vector<FoundDem>& meshes) {
  constexpr std::int64_t kLat = 300;  // units of a tertiary mesh
  constexpr std::int64_t kLon = 450;
  std::int64_t south = INT64_MAX, north = INT64_MIN, west = INT64_MAX, east = INT64_MIN;
  std::vector<std::pair<std::int64_t, std::int64_t>> covered;
  for (const FoundDem& dem : meshes) {
    const MeshBounds& b = dem.header.bounds;
    south = std::min(south, b.south);
    north = std::max(north, b.north);
    west = std::min(west, b.west);
    east = std::max(east, b.east);
    for (std::int64_t y = FloorDiv(b.south, kLat); y < CeilDiv(b.north, kLat); ++y) {
      for (std::int64_t x = FloorDiv(b.west, kLon); x < CeilDiv(b.east, kLon); ++x)
        covered.emplace_back(y, x);
    }
  }
  std::sort(covered.begin(), covered.end());
  covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
  const double all = static_cast<double>(CeilDiv(north, kLat) - FloorDiv(south, kLat)) *
                     static_cast<double>(CeilDiv(east, kLon) - FloorDiv(west, kLon));
  return 1.0 - static_cast<double>(covered.size()) / all;
}

}  // namespace

std::optional<LatLonBox> ParseLatLonBox(std::string_view text) {
  double v[4];
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < 4; ++i) {
    const auto result = std::from_chars(p, end, v[i]);
    if (result.ec != std::errc() || !std::isfinite(v[i])) return std::nullopt;
    p = result.ptr;
    if (i < 3) {
      if (p == end || *p != ',') return std::nullopt;
      ++p;
    }
  }
  if (p != end) return std::nullopt;
  for (int i = 0; i < 4; i += 2) {
    if (std::abs(v[i]) > 90 || std::abs(v[i + 1]) > 180) return std::nullopt;
  }
  return LatLonBox{v[0], v[1], v[2], v[3]};
}

DemMosaic::~DemMosaic() = default;

std::unique_ptr<DemMosaic> DemMosaic::Create(DemInputs inputs, const MosaicOptions& options,
                                             UserMessage* failure) {
  if (options.resolution_m != 0 && options.resolution_m != 5 && options.resolution_m != 10) {
    *failure = UserMessage{N_("the resolution must be 5 or 10 (metres)"), {}, {}};
    return nullptr;
  }
  if (options.step < 1) {
    *failure = UserMessage{N_("the step must be 1 or more"), {}, {}};
    return nullptr;
  }
  if (inputs.dems.empty()) {
    *failure = UserMessage{N_("no FGD DEM file given"), {}, {}};
    return nullptr;
  }
  std::unique_ptr<DemMosaic> mosaic(new DemMosaic);
  // The same download given twice (a ZIP and its unpacked files): one copy is enough.
  std::unordered_map<std::string, std::size_t> kept;  // mesh, type and date: index in meshes_
  for (FoundDem& dem : inputs.dems) {
    const auto [same, added] =
        kept.try_emplace(dem.header.mesh_code + '/' + dem.header.letter + '/' + dem.header.dev_date,
                         mosaic->meshes_.size());
    if (!added) {
      mosaic->duplicates_.push_back(
          FileSystemTextToCp932(dem.location.DisplayName()) + ": same mesh, type and date as " +
          FileSystemTextToCp932(mosaic->meshes_[same->second].location.DisplayName()));
      continue;
    }
    mosaic->meshes_.push_back(std::move(dem));
  }
  std::vector<FoundDem>& meshes = mosaic->meshes_;
  for (const FoundDem& dem : meshes) {
    if (dem.header.datum != meshes.front().header.datum) {
      *failure = UserMessage{
          FillHoles(
              N_("mixed datums in one mosaic: %s is on %s, %s on %s; convert the meshes of "
                 "each datum apart"),
              {FileSystemTextToCp932(meshes.front().location.DisplayName()),
               DatumName(meshes.front().header.datum),
               FileSystemTextToCp932(dem.location.DisplayName()), DatumName(dem.header.datum)}),
          {},
          {}};
      return nullptr;
    }
  }
  std::stable_sort(meshes.begin(), meshes.end(), [](const FoundDem& a, const FoundDem& b) {
    if (a.header.resolution_m != b.header.resolution_m)
      return a.header.resolution_m < b.header.resolution_m;
    if (a.header.letter != b.header.letter)
      return LetterRank(a.header.letter) < LetterRank(b.header.letter);
    return a.header.dev_date > b.header.dev_date;
  });
  mosaic->resolution_m_ =
      options.resolution_m != 0 ? options.resolution_m : meshes.front().header.resolution_m;
  const std::int64_t s = mosaic->resolution_m_ == 5 ? 2 : 4;  // units between points

  // The extent, doubled units: lattice centres are (2i + 1) * s.
  std::int64_t south = INT64_MAX, north = INT64_MIN, west = INT64_MAX, east = INT64_MIN;
  for (const FoundDem& dem : meshes) {
    south = std::min(south, 2 * dem.header.bounds.south);
    north = std::max(north, 2 * dem.header.bounds.north);
    west = std::min(west, 2 * dem.header.bounds.west);
    east = std::max(east, 2 * dem.header.bounds.east);
  }
  // Rows: centres strictly inside (south, north); columns: in [west, east).
  std::int64_t row_top = FloorDiv(CeilDiv(north, s) - 2, 2);
  std::int64_t row_bottom = CeilDiv(FloorDiv(south, s), 2);
  std::int64_t column_left = CeilDiv(CeilDiv(west, s) - 1, 2);
  std::int64_t column_right = FloorDiv(CeilDiv(east, s) - 2, 2);
  if (options.bbox) {
    const LatLonBox& box = *options.bbox;
    const double d = 2.0 * kUnitsPerDegree / static_cast<double>(s);
    const auto low = [&](double degrees) {
      return static_cast<std::int64_t>(std::ceil((degrees * d - 1) / 2));
    };
    const auto high = [&](double degrees) {
      return static_cast<std::int64_t>(std::floor((degrees * d - 1) / 2));
    };
    row_bottom = std::max(row_bottom, low(std::min(box.lat1, box.lat2)));
    row_top = std::min(row_top, high(std::max(box.lat1, box.lat2)));
    column_left = std::max(column_left, low(std::min(box.lon1, box.lon2)));
    column_right = std::min(column_right, high(std::max(box.lon1, box.lon2)));
    if (row_bottom > row_top || column_left > column_right) {
      *failure = UserMessage{N_("the --bbox box holds no point of the given meshes"), {}, {}};
      return nullptr;
    }
  }
  const std::int64_t step = options.step;
  mosaic->top_centre_ = (2 * row_top + 1) * s;
  mosaic->left_centre_ = (2 * column_left + 1) * s;
  mosaic->spacing_ = 2 * s * step;
  grid::GridGeometry& g = mosaic->geometry_;
  g.rows = static_cast<int>((row_top - row_bottom) / step + 1);
  g.columns = static_cast<int>((column_right - column_left) / step + 1);
  const double doubled_per_degree = 2.0 * kUnitsPerDegree;
  g.north_lat = static_cast<double>(mosaic->top_centre_) / doubled_per_degree;
  g.west_lon = static_cast<double>(mosaic->left_centre_) / doubled_per_degree;
  g.lat_step = static_cast<double>(mosaic->spacing_) / doubled_per_degree;
  g.lon_step = g.lat_step;
  g.datum = meshes.front().header.datum;

  // Meshes the kept lattice does not reach are never read.
  const std::int64_t bottom_centre = mosaic->top_centre_ - (g.rows - 1) * mosaic->spacing_;
  const std::int64_t right_centre = mosaic->left_centre_ + (g.columns - 1) * mosaic->spacing_;
  std::erase_if(meshes, [&](const FoundDem& dem) {
    const MeshBounds& b = dem.header.bounds;
    return 2 * b.north < bottom_centre || 2 * b.south > mosaic->top_centre_ ||
           2 * b.east <= mosaic->left_centre_ || 2 * b.west > right_centre;
  });
  if (meshes.empty()) {  // the box lies in a gap between the meshes
    *failure = UserMessage{N_("the --bbox box holds no point of the given meshes"), {}, {}};
    return nullptr;
  }
  if (!options.bbox) {
    const double empty = EmptyShare(meshes);
    if (empty > kMostlyEmpty &&
        static_cast<std::int64_t>(g.rows) * g.columns > kLargestSparseGrid) {
      const auto number = [](const char* format, double value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
      };
      *failure = UserMessage{
          FillHoles(
              N_("the meshes lie far apart: their rectangle of %s rows x %s columns at %s m "
                 "(centres %s N %s E to %s N %s E) lies %s outside every mesh; give --bbox "
                 "LAT1,LON1,LAT2,LON2 for the part to convert"),
              {std::to_string(g.rows), std::to_string(g.columns),
               std::to_string(mosaic->resolution_m_), number("%.4f", g.north_lat),
               number("%.4f", g.west_lon), number("%.4f", g.south_lat()),
               number("%.4f", g.east_lon()), number("%.1f%%", std::floor(1000.0 * empty) / 10)}),
          {},
          {}};
      return nullptr;
    }
  }
  mosaic->sea_height_ = options.sea_height;
  mosaic->stop_ = options.stop_requested;
  mosaic->opener_ = DemOpener(options.stop_requested);
  mosaic->decode_threads_ = std::clamp<int>(
      options.decode_threads, 1, static_cast<int>(std::min<std::size_t>(meshes.size(), 64)));
  mosaic->loaded_.resize(meshes.size());
  return mosaic;
}

bool DemMosaic::Rewind() {
  if (!failure_.empty()) return false;
  row_ = 0;
  prefetch_.reset();
  active_.clear();
  next_north_ = 0;
  for (auto& grid : loaded_) grid.reset();
  held_cells_ = 0;
  return true;
}

bool DemMosaic::Load(std::size_t mesh) {
  const FoundDem& dem = meshes_[mesh];
  UserMessage failure;
  std::unique_ptr<DemGrid> grid;
  if (decode_threads_ > 1) {
    if (prefetch_ == nullptr)
      prefetch_ = std::make_unique<MeshPrefetch>(meshes_, decode_threads_, stop_);
    grid = prefetch_->Take(mesh, &failure, &failure_kind_);
    if (grid == nullptr) {
      failure_ = failure;
      return false;
    }
  } else {
    std::unique_ptr<ByteStream> stream = opener_.Open(dem.location, &failure);
    if (stream == nullptr) {
      failure_ = failure;
      failure_kind_ = opener_.failure_kind();
      return false;
    }
    grid = std::make_unique<DemGrid>();
    if (!ReadDem(*stream, dem.location.DisplayName(), grid.get(), &failure, &failure_kind_,
                 stop_)) {
      failure_ = failure;
      return false;
    }
  }
  held_cells_ += static_cast<std::int64_t>(grid->cells.size());
  const std::int64_t ahead = prefetch_ != nullptr ? prefetch_->ahead_cells() : 0;
  peak_cells_ = std::max(peak_cells_, held_cells_ + ahead);
  loaded_[mesh] = std::move(grid);
  return true;
}

void DemMosaic::Unload(std::size_t mesh) {
  if (loaded_[mesh] != nullptr) {
    held_cells_ -= static_cast<std::int64_t>(loaded_[mesh]->cells.size());
    if (prefetch_ != nullptr) prefetch_->Recycle(std::move(loaded_[mesh]));
  } else if (prefetch_ != nullptr) {
    prefetch_->Release(mesh);
  }
  loaded_[mesh].reset();
}

// The mesh columns x of a row of centres, one grid column after another: x = floor((first +
// c * spacing) / cell) without a division per point.
class ColumnWalk {
 public:
  ColumnWalk(std::int64_t first, std::int64_t spacing, std::int64_t cell)
      : x_(FloorDiv(first, cell)),
        rest_(first - x_ * cell),
        whole_(spacing / cell),
        part_(spacing % cell),
        cell_(cell) {}
  std::int64_t x() const { return x_; }
  void Next() {
    x_ += whole_;
    rest_ += part_;
    if (rest_ >= cell_) {
      rest_ -= cell_;
      ++x_;
    }
  }

 private:
  std::int64_t x_, rest_;
  const std::int64_t whole_, part_, cell_;
};

void DemMosaic::UpdateActive(std::int64_t lat) {
  if (by_north_.size() != meshes_.size()) {
    by_north_.resize(meshes_.size());
    for (std::size_t m = 0; m < by_north_.size(); ++m) by_north_[m] = m;
    std::stable_sort(by_north_.begin(), by_north_.end(), [&](std::size_t a, std::size_t b) {
      return meshes_[a].header.bounds.north > meshes_[b].header.bounds.north;
    });
  }
  // Meshes the row reaches join, kept in the order they are preferred.
  while (next_north_ < by_north_.size() &&
         lat <= 2 * meshes_[by_north_[next_north_]].header.bounds.north) {
    const std::size_t m = by_north_[next_north_++];
    active_.insert(std::upper_bound(active_.begin(), active_.end(), m), m);
  }
  // Meshes the rows have left go first, so that they are never held beside the next ones.
  std::erase_if(active_, [&](std::size_t m) {
    if (lat > 2 * meshes_[m].header.bounds.south) return false;
    Unload(m);
    return true;
  });
}

bool DemMosaic::ReadRow(std::span<double> heights, std::span<grid::PointKind> kinds) {
  if (!failure_.empty() || row_ >= geometry_.rows) return false;
  const int columns = geometry_.columns;
  if (heights.size() < static_cast<std::size_t>(columns) ||
      kinds.size() < static_cast<std::size_t>(columns)) {
    failure_ = UserMessage{N_("internal error: row buffer shorter than the grid"), {}, {}};
    return false;
  }
  std::fill_n(kinds.begin(), columns, grid::PointKind::kNoData);
  std::fill_n(heights.begin(), columns, sea_height_);
  const std::int64_t lat = top_centre_ - row_ * spacing_;
  const std::int64_t s = resolution_m_ == 5 ? 2 : 4;
  UpdateActive(lat);
  // Meshes finer than the grid first: a grid point's cell holds four of their points, which may
  // come from several meshes (a cell on a seam between two of them); each of the four comes from
  // the first mesh (the preferred one) that has it, and the point is the mean of those with a
  // height, sea when only sea is there.
  bool finer = false;
  for (const std::size_t m : active_) {
    const DemHeader& h = meshes_[m].header;
    const MeshBounds& b = h.bounds;
    if (h.cell_units() >= s) continue;
    if (loaded_[m] == nullptr && !Load(m)) return false;
    if (!finer) {
      finer = true;
      quarters_.assign(4 * static_cast<std::size_t>(columns), kNoDataCell);
    }
    const DemGrid& grid = *loaded_[m];
    const std::int64_t cell = 2 * h.cell_units();
    const int mesh_columns = h.columns;
    // Columns whose cell reaches into the mesh: centres in [west, east + one mesh point).
    const std::int64_t first =
        std::max<std::int64_t>(0, CeilDiv(2 * b.west - left_centre_, spacing_));
    const std::int64_t last =
        std::min<std::int64_t>(columns, CeilDiv(2 * b.east + cell - left_centre_, spacing_));
    // The centre is the corner of four mesh points: rows yc - 1 and yc, columns xc - 1 and xc.
    const std::int64_t yc = FloorDiv(2 * b.north - lat, cell);
    for (int dy = 0; dy < 2; ++dy) {
      const std::int64_t y = yc - 1 + dy;
      if (y < 0 || y >= h.rows) continue;
      const std::int32_t* row = grid.cells.data() + y * mesh_columns;
      ColumnWalk walk(left_centre_ + first * spacing_ - 2 * b.west, spacing_, cell);
      for (std::int64_t c = first; c < last; ++c, walk.Next()) {
        const std::int64_t xc = walk.x();
        for (int dx = 0; dx < 2; ++dx) {
          const std::int64_t x = xc - 1 + dx;
          if (x < 0 || x >= mesh_columns) continue;
          std::int32_t& quarter = quarters_[4 * c + 2 * dy + dx];
          if (quarter == kNoDataCell) quarter = row[x];
        }
      }
    }
  }
  if (finer) {
    for (int c = 0; c < columns; ++c) {
      std::int64_t sum = 0;
      int land = 0;
      bool sea = false;
      for (int q = 0; q < 4; ++q) {
        const std::int32_t v = quarters_[4 * static_cast<std::size_t>(c) + q];
        if (v == kSeaCell) {
          sea = true;
        } else if (v != kNoDataCell) {
          sum += v;
          ++land;
        }
      }
      if (land > 0) {
        kinds[c] = grid::PointKind::kLand;
        heights[c] = static_cast<double>(sum) / land / 100.0;
      } else if (sea) {
        kinds[c] = grid::PointKind::kSea;
      }
    }
  }
  // Meshes at the grid's resolution or coarser: the mesh point whose cell holds the centre, where
  // no finer or preferred mesh gave the point already.
  for (const std::size_t m : active_) {
    const DemHeader& h = meshes_[m].header;
    const MeshBounds& b = h.bounds;
    if (h.cell_units() < s) continue;  // finer
    if (loaded_[m] == nullptr && !Load(m)) return false;
    const DemGrid& grid = *loaded_[m];
    const std::int64_t cell = 2 * h.cell_units();  // doubled units a mesh point covers
    // Columns whose centres lie in [west, east) of the mesh.
    const std::int64_t first =
        std::max<std::int64_t>(0, CeilDiv(2 * b.west - left_centre_, spacing_));
    const std::int64_t last =
        std::min<std::int64_t>(columns, CeilDiv(2 * b.east - left_centre_, spacing_));
    const std::int32_t* cells = grid.cells.data();
    const int mesh_columns = h.columns;
    const std::int64_t y = (2 * b.north - lat) / cell;
    if (y < 0 || y >= h.rows) continue;
    const std::int32_t* row = cells + y * mesh_columns;
    ColumnWalk walk(left_centre_ + first * spacing_ - 2 * b.west, spacing_, cell);
    for (std::int64_t c = first; c < last; ++c, walk.Next()) {
      if (kinds[c] != grid::PointKind::kNoData) continue;
      const std::int32_t v = row[walk.x()];
      if (v == kNoDataCell) continue;
      if (v == kSeaCell) {
        kinds[c] = grid::PointKind::kSea;
      } else {
        kinds[c] = grid::PointKind::kLand;
        heights[c] = v / 100.0;
      }
    }
  }
  ++row_;
  if (row_ == geometry_.rows) prefetch_.reset();  // nothing more to decode
  return true;
}

std::unique_ptr<DemMosaic> OpenDemMosaic(const std::vector<std::string>& paths,
                                         const MosaicOptions& options, UserMessage* failure,
                                         FailureKind* kind) {
  DemInputs inputs;
  if (!FindDemInputs(paths, &inputs, failure, kind, options.stop_requested)) return nullptr;
  if (kind != nullptr) *kind = FailureKind::kRefused;
  return DemMosaic::Create(std::move(inputs), options, failure);
}

}  // namespace tolven::fgd
