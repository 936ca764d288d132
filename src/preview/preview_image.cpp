#include "preview/preview_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/portable_math.h"
#include "platform/processors.h"
#include "preview/bitmap_font.h"
#include "text/message_pattern.h"

namespace tolven::preview {

double GridFacts::no_data_share() const {
  const long long all = land_points + sea_points + no_data_points;
  return all > 0 ? static_cast<double>(no_data_points) / static_cast<double>(all) : 0.0;
}

double GridFacts::sea_share() const {
  const long long all = land_points + sea_points + no_data_points;
  return all > 0 ? static_cast<double>(sea_points) / static_cast<double>(all) : 0.0;
}

// ---- GridReducer

GridReducer::GridReducer(int grid_rows, int grid_columns, int width, int height, RowSink sink,
                         int first_column, int columns)
    : grid_rows_(grid_rows),
      grid_columns_(grid_columns),
      first_column_(first_column),
      columns_(columns > 0 ? columns : grid_columns - first_column),
      first_cell_(0),
      width_(width),
      height_(height),
      sink_(std::move(sink)) {
  first_cell_ = CellColumn(first_column_);
  const int last_cell = CellColumn(first_column_ + columns_ - 1);
  column_cell_.resize(static_cast<std::size_t>(columns_));
  for (int c = 0; c < columns_; ++c) {
    column_cell_[static_cast<std::size_t>(c)] = CellColumn(first_column_ + c) - first_cell_;
  }
  cells_.resize(static_cast<std::size_t>(last_cell - first_cell_ + 1));
}

int GridReducer::CellColumn(int c) const {
  // The cell holding the point's centre, c + 0.5 of the grid's columns.
  return static_cast<int>((2LL * c + 1) * width_ / (2LL * grid_columns_));
}

int GridReducer::CellRow(int r) const {
  return static_cast<int>((2LL * r + 1) * height_ / (2LL * grid_rows_));
}

void GridReducer::AddRow(int row, std::span<const double> heights,
                         std::span<const grid::PointKind> kinds) {
  const int cell_row = CellRow(row);
  if (cell_row != current_) {
    if (current_ >= 0) sink_(current_, first_cell_, cells_);
    std::fill(cells_.begin(), cells_.end(), Cell{});
    current_ = cell_row;
  }
  const bool first_land = land_points_ == 0;
  double lowest = first_land ? std::numeric_limits<double>::infinity() : lowest_;
  double highest = first_land ? -std::numeric_limits<double>::infinity() : highest_;
  long long land = 0, sea = 0;
  const int* cell_of = column_cell_.data();
  Cell* cells = cells_.data();
  for (int c = 0; c < columns_; ++c) {
    Cell& cell = cells[cell_of[c]];
    switch (kinds[static_cast<std::size_t>(c)]) {
      case grid::PointKind::kLand: {
        const double h = heights[static_cast<std::size_t>(c)];
        cell.sum += h;
        ++cell.land;
        ++land;
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
        break;
      }
      case grid::PointKind::kSea:
        ++cell.sea;
        ++sea;
        break;
      case grid::PointKind::kNoData:
        ++cell.no_data;
        break;
    }
  }
  if (land > 0) {
    lowest_ = lowest;
    highest_ = highest;
  }
  land_points_ += land;
  sea_points_ += sea;
  no_data_points_ += columns_ - land - sea;
}

void GridReducer::Finish() {
  if (current_ >= 0) sink_(current_, first_cell_, cells_);
  current_ = -1;
}

// ---- Geometry on the ground

namespace {

constexpr double kPi = std::numbers::pi;

// Metres per degree of latitude and of longitude at a latitude, on the GRS80 ellipsoid.
void MetresPerDegree(double latitude, double* north, double* east) {
  constexpr double a = 6378137.0;
  constexpr double f = 1.0 / 298.257222101;
  constexpr double e2 = f * (2 - f);
  const double phi = latitude * kPi / 180.0;
  // The program's own sine and cosine: the picture is the same on every build.
  double sin_phi = 0.0, cos_phi = 0.0;
  platform::PortableSinCos(phi, &sin_phi, &cos_phi);
  const double w = 1.0 - e2 * sin_phi * sin_phi;
  *north = a * (1 - e2) / (w * std::sqrt(w)) * kPi / 180.0;
  *east = a / std::sqrt(w) * cos_phi * kPi / 180.0;
}

double CentralLatitude(const grid::GridGeometry& g) {
  return g.north_lat - (g.rows - 1) * g.lat_step / 2;
}

void GroundSize(const grid::GridGeometry& g, double* width_m, double* height_m) {
  double north = 0, east = 0;
  MetresPerDegree(CentralLatitude(g), &north, &east);
  *width_m = g.columns * g.lon_step * east;
  *height_m = g.rows * g.lat_step * north;
}

}  // namespace

int PictureHeight(const grid::GridGeometry& geometry, int width) {
  double width_m = 0, height_m = 0;
  GroundSize(geometry, &width_m, &height_m);
  if (!(width_m > 0) || !(height_m > 0)) return 1;
  const double height = std::round(width * height_m / width_m);
  return static_cast<int>(std::clamp(height, 1.0, static_cast<double>(kMaxWidth)));
}

double ExaggerationFor(double width_m, double lowest, double highest) {
  const double range = highest - lowest;
  if (!(range > 0) || !(width_m > 0)) return 1.0;
  const double z = std::clamp(0.1 * width_m / range, 1.0, 10.0);
  return std::round(z * 10) / 10;
}

// ---- Reading

namespace {

// The reduced raster: the sums of every cell, added to by the readers (bands share their edge
// rows, so the additions are locked).
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<GridReducer::Cell> cells;
  std::mutex mutex;

  void Add(int row, int first, std::span<const GridReducer::Cell> from) {
    std::lock_guard<std::mutex> lock(mutex);
    GridReducer::Cell* to = cells.data() + static_cast<std::size_t>(row) * width + first;
    for (std::size_t x = 0; x < from.size(); ++x) {
      to[x].sum += from[x].sum;
      to[x].land += from[x].land;
      to[x].sea += from[x].sea;
      to[x].no_data += from[x].no_data;
    }
  }
};

struct ReadTotals {
  long long land = 0, sea = 0, no_data = 0;
  bool has_land = false;
  double lowest = 0, highest = 0;

  void Add(const GridReducer& reducer) {
    land += reducer.land_points();
    sea += reducer.sea_points();
    no_data += reducer.no_data_points();
    if (reducer.land_points() > 0) {
      lowest = has_land ? std::min(lowest, reducer.lowest()) : reducer.lowest();
      highest = has_land ? std::max(highest, reducer.highest()) : reducer.highest();
      has_land = true;
    }
  }
};

enum class ReadOutcome { kDone, kFailed, kStopped };

// Reads part (its rows and columns) of a grid of grid_rows x grid_columns points from source
// (positioned at the part's first row, its rows as wide as the part) into the raster.
ReadOutcome ReadPart(grid::ElevationGridSource& source, const GridPart& part, int grid_rows,
                     int grid_columns, Raster& raster, const PreviewOptions& options,
                     const std::atomic<bool>& others_failed, ReadTotals* totals,
                     UserMessage* failure) {
  std::vector<double> heights(static_cast<std::size_t>(part.columns));
  std::vector<grid::PointKind> kinds(static_cast<std::size_t>(part.columns));
  GridReducer reducer(
      grid_rows, grid_columns, raster.width, raster.height,
      [&raster](int row, int first, std::span<const GridReducer::Cell> cells) {
        raster.Add(row, first, cells);
      },
      part.first_column, part.columns);
  ReadOutcome outcome = ReadOutcome::kDone;
  const auto stop = [&options] { return options.stop_requested && options.stop_requested(); };
  for (int i = 0; i < part.rows; ++i) {
    if ((i & 15) == 0 && (stop() || others_failed.load(std::memory_order_relaxed))) {
      outcome = ReadOutcome::kStopped;
      break;
    }
    if (!source.ReadRow(heights, kinds)) {
      *failure = source.Failure();
      if (failure->empty()) {
        *failure =
            UserMessage{FillHoles(N_("the grid ended after %s of %s rows"),
                                  {std::to_string(part.first_row + i), std::to_string(grid_rows)}),
                        {},
                        {}};
      }
      outcome = stop() ? ReadOutcome::kStopped : ReadOutcome::kFailed;
      break;
    }
    reducer.AddRow(part.first_row + i, heights, kinds);
    if (options.rows_read != nullptr && part.first_column == 0) {
      options.rows_read->fetch_add(1, std::memory_order_relaxed);
    }
  }
  reducer.Finish();
  totals->Add(reducer);
  return outcome;
}

// The parts a grid is read in on threads: strips of columns at least 2,048 wide (at most 8), cut
// into rows so that there are about four parts for each thread, each at least 64 rows. A part
// holds only what its own columns need of the source (the meshes it crosses).
std::vector<GridPart> PartsOf(const grid::GridGeometry& g, unsigned threads) {
  const int strips = std::clamp(g.columns / 2048, 1, 8);
  const int bands = std::clamp(static_cast<int>((4 * threads + strips - 1) / strips), 1,
                               std::max(1, g.rows / 64));
  std::vector<GridPart> parts;
  for (int b = 0; b < bands; ++b) {
    const int first_row = static_cast<int>(static_cast<long long>(g.rows) * b / bands);
    const int last_row = static_cast<int>(static_cast<long long>(g.rows) * (b + 1) / bands);
    for (int s = 0; s < strips; ++s) {
      const int first_column = static_cast<int>(static_cast<long long>(g.columns) * s / strips);
      const int last_column =
          static_cast<int>(static_cast<long long>(g.columns) * (s + 1) / strips);
      parts.push_back({first_row, last_row - first_row, first_column, last_column - first_column});
    }
  }
  return parts;
}

ReadOutcome ReadGrid(grid::ElevationGridSource& source, Raster& raster,
                     const PreviewOptions& options, const BandOpener& bands, ReadTotals* totals,
                     UserMessage* failure) {
  const grid::GridGeometry& g = source.geometry();
  unsigned threads =
      options.threads != 0 ? options.threads : std::min(16u, platform::UsableProcessors());
  std::atomic<bool> failed{false};
  const GridPart whole{0, g.rows, 0, g.columns};
  if (!bands || threads < 2 || static_cast<long long>(g.rows) * g.columns < options.parts_from) {
    return ReadPart(source, whole, g.rows, g.columns, raster, options, failed, totals, failure);
  }
  const std::vector<GridPart> parts = PartsOf(g, threads);
  // The first part opened here: a source that cannot be read in parts is read whole.
  std::unique_ptr<grid::ElevationGridSource> first = bands(parts.front());
  if (first == nullptr) {
    return ReadPart(source, whole, g.rows, g.columns, raster, options, failed, totals, failure);
  }
  threads = std::min<unsigned>(threads, static_cast<unsigned>(parts.size()));
  std::atomic<std::size_t> next{0};
  std::vector<ReadTotals> part_totals(parts.size());
  std::vector<UserMessage> part_failures(parts.size());
  std::vector<ReadOutcome> outcomes(parts.size(), ReadOutcome::kDone);
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < parts.size(); i = next.fetch_add(1)) {
      if (failed.load()) {
        outcomes[i] = ReadOutcome::kStopped;
        continue;
      }
      std::unique_ptr<grid::ElevationGridSource> part = i == 0 ? std::move(first) : bands(parts[i]);
      if (part == nullptr) {
        part_failures[i] = UserMessage{N_("a part of the grid could not be opened"), {}, {}};
        outcomes[i] = ReadOutcome::kFailed;
      } else {
        outcomes[i] = ReadPart(*part, parts[i], g.rows, g.columns, raster, options, failed,
                               &part_totals[i], &part_failures[i]);
      }
      if (outcomes[i] != ReadOutcome::kDone) failed.store(true);
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  if (options.stop_requested && options.stop_requested()) return ReadOutcome::kStopped;
  // The first part that failed by itself says why.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (outcomes[i] == ReadOutcome::kFailed) {
      *failure = part_failures[i];
      return ReadOutcome::kFailed;
    }
  }
  for (const ReadTotals& part : part_totals) {
    totals->land += part.land;
    totals->sea += part.sea;
    totals->no_data += part.no_data;
    if (part.has_land) {
      totals->lowest = totals->has_land ? std::min(totals->lowest, part.lowest) : part.lowest;
      totals->highest = totals->has_land ? std::max(totals->highest, part.highest) : part.highest;
      totals->has_land = true;
    }
  }
  return ReadOutcome::kDone;
}

// ---- Drawing

enum CellKind : std::uint8_t { kLandCell, kSeaCell, kNoDataCell };

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kSeaColour = {156, 196, 228};
constexpr Rgb kNoDataColour = {222, 222, 222};
constexpr Rgb kNoDataHatch = {196, 196, 196};
constexpr Rgb kInk = {30, 30, 30};
constexpr Rgb kPaper = {255, 255, 255};

// The tint over the land's height range, low to high: lowland green, yellow-green hills, tan and
// brown uplands, pale summits.
Rgb TintAt(double t) {
  struct Stop {
    double at;
    double r, g, b;
  };
  static constexpr Stop kStops[] = {
      {0.00, 76, 145, 82},   {0.15, 128, 178, 96}, {0.35, 206, 204, 128},
      {0.55, 196, 160, 104}, {0.80, 156, 118, 88}, {1.00, 246, 244, 240},
  };
  t = std::clamp(t, 0.0, 1.0);
  std::size_t i = 1;
  while (i + 1 < std::size(kStops) && t > kStops[i].at) ++i;
  const Stop& a = kStops[i - 1];
  const Stop& b = kStops[i];
  const double u = (t - a.at) / (b.at - a.at);
  auto mix = [u](double x, double y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * u));
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

class Canvas {
 public:
  Canvas(int width, int height, std::vector<std::uint8_t>& rgb)
      : width_(width), height_(height), rgb_(rgb) {}

  void Blend(int x, int y, Rgb c, double alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    p[0] = static_cast<std::uint8_t>(std::lround(p[0] + (c.r - p[0]) * alpha));
    p[1] = static_cast<std::uint8_t>(std::lround(p[1] + (c.g - p[1]) * alpha));
    p[2] = static_cast<std::uint8_t>(std::lround(p[2] + (c.b - p[2]) * alpha));
  }
  void Fill(int x0, int y0, int x1, int y1, Rgb c, double alpha = 1.0) {  // [x0,x1) x [y0,y1)
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) Blend(x, y, c, alpha);
    }
  }
  // Text with its top-left corner at (x, y), each font pixel scale x scale, with a halo.
  void Text(int x, int y, std::string_view text, int scale, Rgb ink, Rgb halo) {
    for (int pass = 0; pass < 2; ++pass) {
      int left = x;
      for (const char ch : text) {
        const Glyph& glyph = GlyphOf(ch);
        for (int r = 0; r < kGlyphHeight; ++r) {
          for (int c = 0; c < glyph.width; ++c) {
            if (glyph.rows[r][c] != '#') continue;
            const int px = left + c * scale, py = y + r * scale;
            if (pass == 0) {
              Fill(px - 1, py - 1, px + scale + 1, py + scale + 1, halo, 0.85);
            } else {
              Fill(px, py, px + scale, py + scale, ink);
            }
          }
        }
        left += (glyph.width + 1) * scale;
      }
    }
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  std::vector<std::uint8_t>& rgb_;
};

// Reduced cells to heights and kinds: a cell is land when at least half its points are, and
// then has their mean; otherwise sea or no data, whichever it holds more of.
void CellsToHeights(const Raster& raster, std::vector<float>* heights,
                    std::vector<std::uint8_t>* kinds) {
  heights->assign(raster.cells.size(), 0.0f);
  kinds->assign(raster.cells.size(), kNoDataCell);
  for (std::size_t i = 0; i < raster.cells.size(); ++i) {
    const GridReducer::Cell& cell = raster.cells[i];
    const std::uint64_t all = std::uint64_t{cell.land} + cell.sea + cell.no_data;
    if (cell.land > 0 && 2 * std::uint64_t{cell.land} >= all) {
      (*kinds)[i] = kLandCell;
      (*heights)[i] = static_cast<float>(cell.sum / cell.land);
    } else if (cell.sea > 0 && cell.sea >= cell.no_data) {
      (*kinds)[i] = kSeaCell;
    }
  }
}

// Runs rows(first, end) over the picture's rows [0, height) in bands on several threads when the
// picture is large enough to gain from them; every pixel depends on its inputs alone, so the
// picture is the same on any number of threads.
void ForRowBands(int height, long long pixels, const std::function<void(int, int)>& rows) {
  constexpr long long kPixelsPerThread = 128 * 1024;
  const int threads = static_cast<int>(std::clamp<long long>(
      pixels / kPixelsPerThread, 1, std::min<long long>(8, platform::UsableProcessors())));
  if (threads < 2) {
    rows(0, height);
    return;
  }
  std::vector<std::thread> helpers;
  const int band = (height + threads - 1) / threads;
  for (int t = 1; t < threads; ++t) {
    const int first = t * band;
    if (first >= height) break;
    helpers.emplace_back(
        [&rows, first, band, height] { rows(first, std::min(height, first + band)); });
  }
  rows(0, std::min(height, band));
  for (std::thread& helper : helpers) helper.join();
}

// A raster smaller than the picture (a grid of fewer points than pixels) stretched to it:
// heights bilinearly between the land cells around, kinds from the nearest cell.
void Stretch(int from_width, int from_height, const std::vector<float>& heights,
             const std::vector<std::uint8_t>& kinds, int width, int height,
             std::vector<float>* out_heights, std::vector<std::uint8_t>* out_kinds) {
  out_heights->assign(static_cast<std::size_t>(width) * height, 0.0f);
  out_kinds->assign(static_cast<std::size_t>(width) * height, kNoDataCell);
  auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * from_width + x; };
  // Where each picture column falls among the raster's columns, worked out once for every row.
  struct Column {
    int x0, x1, nearest;
    double u;
  };
  std::vector<Column> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double fx = std::clamp((x + 0.5) * from_width / width - 0.5, 0.0, from_width - 1.0);
    Column& column = columns[static_cast<std::size_t>(x)];
    column.x0 = static_cast<int>(fx);
    column.x1 = std::min(column.x0 + 1, from_width - 1);
    column.u = fx - column.x0;
    column.nearest = std::min(from_width - 1, static_cast<int>((x + 0.5) * from_width / width));
  }
  ForRowBands(height, static_cast<long long>(width) * height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const double fy = std::clamp((y + 0.5) * from_height / height - 0.5, 0.0, from_height - 1.0);
      const int y0 = static_cast<int>(fy);
      const int y1 = std::min(y0 + 1, from_height - 1);
      const double v = fy - y0;
      const int ny = std::min(from_height - 1, static_cast<int>((y + 0.5) * from_height / height));
      for (int x = 0; x < width; ++x) {
        const Column& column = columns[static_cast<std::size_t>(x)];
        const double u = column.u;
        const std::size_t out = static_cast<std::size_t>(y) * width + x;
        const std::size_t nearest = at(column.nearest, ny);
        (*out_kinds)[out] = kinds[nearest];
        if (kinds[nearest] != kLandCell) continue;
        const std::size_t corner[4] = {at(column.x0, y0), at(column.x1, y0), at(column.x0, y1),
                                       at(column.x1, y1)};
        const double weight[4] = {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v};
        double sum = 0, weights = 0;
        for (int k = 0; k < 4; ++k) {
          if (kinds[corner[k]] != kLandCell) continue;
          sum += weight[k] * heights[corner[k]];
          weights += weight[k];
        }
        (*out_heights)[out] = weights > 0 ? static_cast<float>(sum / weights) : heights[nearest];
      }
    }
  });
}

// The standard hillshade (Horn's gradient over the 3 x 3 neighbours), light from azimuth 315
// at 45 degrees: 0 (in shadow) to 1 (facing the light). A neighbour that is no land, or off the
// picture, counts as the centre's height.
void Hillshade(int width, int height, const std::vector<float>& heights,
               const std::vector<std::uint8_t>& kinds, double east_m, double north_m, double z,
               std::vector<float>* shade) {
  shade->assign(heights.size(), 0.0f);
  // The cosine of the angle between the surface's normal and the light, for a gradient (p, q)
  // rising eastward and southward: cos(zenith) cos(slope) + sin(zenith) sin(slope) cos(m -
  // aspect), with m the light's angle counterclockwise from east, written without angles as
  // (cos zenith + sin zenith * z * (-p cos m + q sin m)) / sqrt(1 + z^2 (p^2 + q^2)).
  const double altitude = 45.0 * kPi / 180.0;
  const double azimuth = (360.0 - 315.0 + 90.0) * kPi / 180.0;  // mathematical angle
  const double zenith = kPi / 2 - altitude;
  double sin_zenith = 0.0, cos_zenith = 0.0, sin_azimuth = 0.0, cos_azimuth = 0.0;
  platform::PortableSinCos(zenith, &sin_zenith, &cos_zenith);
  platform::PortableSinCos(azimuth, &sin_azimuth, &cos_azimuth);
  const double lit_flat = cos_zenith;
  const double along_east = -sin_zenith * z * cos_azimuth;
  const double along_south = sin_zenith * z * sin_azimuth;
  const double z2 = z * z;
  const double to_east = 1.0 / (8 * east_m), to_south = 1.0 / (8 * north_m);
  ForRowBands(height, static_cast<long long>(width) * height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        if (kinds[i] != kLandCell) continue;
        const double centre = heights[i];
        double w[3][3];
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            double h = centre;
            if (nx >= 0 && ny >= 0 && nx < width && ny < height) {
              const std::size_t j = static_cast<std::size_t>(ny) * width + nx;
              if (kinds[j] == kLandCell) h = heights[j];
            }
            w[dy + 1][dx + 1] = h;
          }
        }
        // Horn's gradient: rising eastward (p) and rising southward (q).
        const double p =
            ((w[0][2] + 2 * w[1][2] + w[2][2]) - (w[0][0] + 2 * w[1][0] + w[2][0])) * to_east;
        const double q =
            ((w[2][0] + 2 * w[2][1] + w[2][2]) - (w[0][0] + 2 * w[0][1] + w[0][2])) * to_south;
        const double value =
            (lit_flat + p * along_east + q * along_south) / std::sqrt(1 + z2 * (p * p + q * q));
        (*shade)[i] = static_cast<float>(std::max(0.0, value));
      }
    }
  });
}

// The mesh code of a mesh of the standard regional mesh: secondary (5' x 7.5', six digits) when
// per_degree is 12 (rows of latitude a degree), tertiary (30" x 45", eight digits) when 120.
std::string MeshCode(long long lat_index, long long lon_index, int lat_per_degree) {
  char text[128];
  if (lat_per_degree == 12) {
    // lat_index: 5' rows from the equator; lon_index: 7.5' columns from 100 E.
    std::snprintf(text, sizeof text, "%02lld%02lld%lld%lld", lat_index / 8, lon_index / 8,
                  lat_index % 8, lon_index % 8);
  } else {
    std::snprintf(text, sizeof text, "%02lld%02lld%lld%lld%lld%lld", lat_index / 80, lon_index / 80,
                  (lat_index / 10) % 8, (lon_index / 10) % 8, lat_index % 10, lon_index % 10);
  }
  return text;
}

// Mesh boundaries as thin lines, and each mesh's code in its north-western corner where it fits.
// Secondary meshes always; tertiary meshes too when they are wide on the picture.
void DrawMeshes(Canvas& canvas, const grid::GridGeometry& g, int scale) {
  const double north = g.north_lat + g.lat_step / 2;
  const double south = g.north_lat - (g.rows - 0.5) * g.lat_step;
  const double west = g.west_lon - g.lon_step / 2;
  const double east = g.west_lon + (g.columns - 0.5) * g.lon_step;
  if (!(north > south) || !(east > west) || west < 100.0 || south < 0.0) return;
  const double px_per_lon = canvas.width() / (east - west);
  const double px_per_lat = canvas.height() / (north - south);
  struct Level {
    int lat_per_degree;  // meshes a degree of latitude
    int lon_per_degree;
  };
  const Level secondary{12, 8};
  const Level tertiary{120, 80};
  const int code_width = (TextWidth("53394500") + 4) * scale;
  std::vector<Level> levels{secondary};
  // Tertiary meshes where a few codes would not crowd the picture: 2.5 codes wide each.
  if (px_per_lon / tertiary.lon_per_degree >= 2.5 * code_width) levels.push_back(tertiary);
  for (const Level& level : levels) {
    const double alpha = level.lat_per_degree == 12 ? 0.55 : 0.3;
    const long long lat_first = static_cast<long long>(std::floor(south * level.lat_per_degree));
    const long long lat_last = static_cast<long long>(std::floor(north * level.lat_per_degree));
    const long long lon_first =
        static_cast<long long>(std::floor((west - 100.0) * level.lon_per_degree));
    const long long lon_last =
        static_cast<long long>(std::floor((east - 100.0) * level.lon_per_degree));
    if ((lat_last - lat_first + 1) * (lon_last - lon_first + 1) > 100000) continue;
    const double tolerance = 1e-9;
    for (long long i = lat_first; i <= lat_last + 1; ++i) {
      const double lat = static_cast<double>(i) / level.lat_per_degree;
      if (lat <= south + tolerance || lat >= north - tolerance) continue;
      const int y = static_cast<int>(std::lround((north - lat) * px_per_lat));
      canvas.Fill(0, y, canvas.width(), y + 1, kInk, alpha);
    }
    for (long long j = lon_first; j <= lon_last + 1; ++j) {
      const double lon = 100.0 + static_cast<double>(j) / level.lon_per_degree;
      if (lon <= west + tolerance || lon >= east - tolerance) continue;
      const int x = static_cast<int>(std::lround((lon - west) * px_per_lon));
      canvas.Fill(x, 0, x + 1, canvas.height(), kInk, alpha);
    }
    // Codes in the visible part of each mesh, where it is large enough.
    for (long long i = lat_first; i <= lat_last; ++i) {
      const double mesh_north = std::min(north, static_cast<double>(i + 1) / level.lat_per_degree);
      const double mesh_south = std::max(south, static_cast<double>(i) / level.lat_per_degree);
      const int top = static_cast<int>(std::lround((north - mesh_north) * px_per_lat));
      const int bottom = static_cast<int>(std::lround((north - mesh_south) * px_per_lat));
      if (bottom - top < (kGlyphHeight + 4) * scale) continue;
      for (long long j = lon_first; j <= lon_last; ++j) {
        const double mesh_west =
            std::max(west, 100.0 + static_cast<double>(j) / level.lon_per_degree);
        const double mesh_east =
            std::min(east, 100.0 + static_cast<double>(j + 1) / level.lon_per_degree);
        const int left = static_cast<int>(std::lround((mesh_west - west) * px_per_lon));
        const int right = static_cast<int>(std::lround((mesh_east - west) * px_per_lon));
        const std::string code = MeshCode(i, j, level.lat_per_degree);
        if (right - left < (TextWidth(code) + 4) * scale) continue;
        // Tertiary codes go below the secondary code of a shared corner.
        const int down = level.lat_per_degree == 12 ? 0 : (kGlyphHeight + 3) * scale;
        canvas.Text(left + 3 * scale, top + 3 * scale + down, code, scale, kInk, kPaper);
      }
    }
  }
}

// 1, 2 or 5 times a power of ten, the largest not above metres.
double RoundLength(double metres) {
  // The power of ten by exact steps (a library's log10 and pow might land an ulp off it).
  double power = 1.0;
  if (metres >= 1.0) {
    while (power * 10.0 <= metres) power *= 10.0;
  } else {
    double divisor = 1.0;
    while (1.0 / divisor > metres && divisor < 1e300) divisor *= 10.0;
    power = 1.0 / divisor;
  }
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * power <= metres) return step * power;
  }
  return power;
}

std::string LengthText(double metres) {
  char text[32];
  if (metres >= 1000) {
    std::snprintf(text, sizeof text, "%g km", metres / 1000);
  } else {
    std::snprintf(text, sizeof text, "%g m", metres);
  }
  return text;
}

// A scale bar in the south-western corner, about a fifth of the picture wide.
void DrawScaleBar(Canvas& canvas, double pixel_east_m, int scale) {
  if (!(pixel_east_m > 0)) return;
  const double metres = RoundLength(pixel_east_m * canvas.width() / 5);
  const int length = static_cast<int>(std::lround(metres / pixel_east_m));
  if (length < 4) return;
  const int margin = 8 * scale;
  const int left = margin;
  const int base = canvas.height() - margin;
  const int thick = std::max(2, scale + 1);
  canvas.Fill(left - 2, base - thick - 3 * scale - 2, left + length + 2, base + 2, kPaper, 0.8);
  canvas.Fill(left, base - thick, left + length, base, kInk);
  canvas.Fill(left, base - thick - 3 * scale, left + std::max(1, scale / 2 + 1), base, kInk);
  canvas.Fill(left + length - std::max(1, scale / 2 + 1), base - thick - 3 * scale, left + length,
              base, kInk);
  const std::string label = LengthText(metres);
  canvas.Text(left, base - thick - 3 * scale - (kGlyphHeight + 3) * scale, label, scale, kInk,
              kPaper);
}

// A north arrow in the north-eastern corner: a triangle pointing up, "N" beneath it.
void DrawNorthArrow(Canvas& canvas, int scale) {
  const int half = 4 * scale;
  const int tall = 12 * scale;
  const int margin = 8 * scale;
  const int centre = canvas.width() - margin - half;
  const int top = margin;
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < tall; ++y) {
      const int spread = half * y / tall;
      if (pass == 0) {
        canvas.Fill(centre - spread - 2, top + y - 1, centre + spread + 3, top + y + 2, kPaper,
                    0.85);
      } else {
        // The western half dark, the eastern half outlined: the usual two-tone arrow.
        canvas.Fill(centre - spread, top + y, centre + 1, top + y + 1, kInk);
        canvas.Fill(centre + spread, top + y, centre + spread + 1, top + y + 1, kInk);
      }
    }
  }
  canvas.Fill(centre - half, top + tall - 1, centre + half + 1, top + tall, kInk);
  canvas.Text(centre - TextWidth("N") * scale / 2, top + tall + 3 * scale, "N", scale, kInk,
              kPaper);
}

}  // namespace

PreviewResult MakePreview(grid::ElevationGridSource& source, const PreviewOptions& options,
                          const BandOpener& bands) {
  PreviewResult result;
  const grid::GridGeometry g = source.geometry();
  if (g.rows < 1 || g.columns < 1 || !(g.lat_step > 0) || !(g.lon_step > 0)) {
    result.message = UserMessage{N_("the grid holds no point"), {}, {}};
    return result;
  }
  if (options.width < 1 || options.width > kMaxWidth) {
    result.message = UserMessage{N_("the picture's width must be 1 to 16384 pixels"), {}, {}};
    return result;
  }
  PreviewImage& image = result.image;
  image.width = options.width;
  image.height = PictureHeight(g, options.width);
  GridFacts& facts = image.facts;
  facts.rows = g.rows;
  facts.columns = g.columns;
  facts.lat_step = g.lat_step;
  facts.lon_step = g.lon_step;
  facts.datum = g.datum;
  double per_north = 0, per_east = 0;
  MetresPerDegree(CentralLatitude(g), &per_north, &per_east);
  facts.spacing_north_m = g.lat_step * per_north;
  facts.spacing_east_m = g.lon_step * per_east;
  GroundSize(g, &facts.width_m, &facts.height_m);
  image.pixel_east_m = facts.width_m / image.width;
  image.pixel_north_m = facts.height_m / image.height;

  Raster raster;
  raster.width = std::min(image.width, g.columns);
  raster.height = std::min(image.height, g.rows);
  raster.cells.assign(static_cast<std::size_t>(raster.width) * raster.height, {});
  ReadTotals totals;
  switch (ReadGrid(source, raster, options, bands, &totals, &result.message)) {
    case ReadOutcome::kDone:
      break;
    case ReadOutcome::kStopped:
      result.status = PreviewStatus::kStopped;
      return result;
    case ReadOutcome::kFailed:
      result.status = PreviewStatus::kFailed;
      return result;
  }
  facts.land_points = totals.land;
  facts.sea_points = totals.sea;
  facts.no_data_points = totals.no_data;
  facts.has_heights = totals.has_land;
  facts.lowest = totals.lowest;
  facts.highest = totals.highest;
  image.exaggeration = ExaggerationFor(facts.width_m, facts.lowest, facts.highest);

  std::vector<float> heights;
  std::vector<std::uint8_t> kinds;
  CellsToHeights(raster, &heights, &kinds);
  raster.cells = {};
  if (raster.width != image.width || raster.height != image.height) {
    std::vector<float> stretched;
    std::vector<std::uint8_t> stretched_kinds;
    Stretch(raster.width, raster.height, heights, kinds, image.width, image.height, &stretched,
            &stretched_kinds);
    heights = std::move(stretched);
    kinds = std::move(stretched_kinds);
  }
  std::vector<float> shade;
  Hillshade(image.width, image.height, heights, kinds, image.pixel_east_m, image.pixel_north_m,
            image.exaggeration, &shade);

  image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
  const double range = facts.highest - facts.lowest;
  // The tint in 1,024 steps over the range.
  constexpr int kTintSteps = 1024;
  std::vector<Rgb> tints(kTintSteps);
  for (int k = 0; k < kTintSteps; ++k) tints[k] = TintAt(k / (kTintSteps - 1.0));
  const double tint_scale = range > 0 ? (kTintSteps - 1) / range : 0.0;
  const int flat_tint = static_cast<int>(0.3 * (kTintSteps - 1));
  ForRowBands(
      image.height, static_cast<long long>(image.width) * image.height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
          for (int x = 0; x < image.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * image.width + x;
            std::uint8_t* p = &image.rgb[i * 3];
            Rgb c{0, 0, 0};
            if (options.layers == Layers::kShadeOnly) {
              if (kinds[i] == kLandCell) {
                const auto grey = static_cast<std::uint8_t>(1.5 + 254 * shade[i]);
                c = {grey, grey, grey};
              }
            } else if (kinds[i] == kLandCell) {
              const int step =
                  range > 0
                      ? std::clamp(static_cast<int>((heights[i] - facts.lowest) * tint_scale + 0.5),
                                   0, kTintSteps - 1)
                      : flat_tint;
              const Rgb tint = tints[static_cast<std::size_t>(step)];
              // Lit by the shade, with some light everywhere so shadows keep their colour; flat
              // ground (0.71) keeps the tint about as it is.
              const double light = 0.3 + 0.95 * shade[i];
              auto lit = [light](std::uint8_t v) {
                return static_cast<std::uint8_t>(std::min(255.0, v * light + 0.5));
              };
              c = {lit(tint.r), lit(tint.g), lit(tint.b)};
            } else if (kinds[i] == kSeaCell) {
              c = kSeaColour;
            } else {
              c = ((x + y) % 8 == 0) ? kNoDataHatch : kNoDataColour;
            }
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
          }
        }
      });
  if (options.layers == Layers::kAll) {
    Canvas canvas(image.width, image.height, image.rgb);
    const int scale = std::clamp(std::min(image.width, image.height) / 400, 1, 8);
    DrawMeshes(canvas, g, scale);
    DrawScaleBar(canvas, image.pixel_east_m, scale);
    DrawNorthArrow(canvas, scale);
  }
  result.status = PreviewStatus::kDone;
  return result;
}

std::string SummaryLine(const PreviewImage& image) {
  const GridFacts& f = image.facts;
  // One pattern with its numbers as parts, so that the command line can show it in the user's
  // language.
  const auto number = [](const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  const std::string heights =
      f.has_heights
          ? FillHoles(N_("%s to %s m"), std::array<std::string_view, 2>{number("%.1f", f.lowest),
                                                                        number("%.1f", f.highest)})
          : std::string(N_("no heights"));
  const std::string parts[] = {std::to_string(f.rows),
                               std::to_string(f.columns),
                               number("%.4g", f.lat_step * 3600),
                               number("%.4g", f.lon_step * 3600),
                               number("%.1f", f.spacing_north_m),
                               number("%.1f", f.spacing_east_m),
                               heights,
                               grid::DatumName(f.datum),
                               number("%.1f%%", 100 * f.no_data_share()),
                               number("%.1f%%", 100 * f.sea_share()),
                               std::to_string(image.width),
                               std::to_string(image.height),
                               number("%.1f", image.exaggeration)};
  std::vector<std::string_view> views(std::begin(parts), std::end(parts));
  return FillHoles(N_("%s x %s points, %s\" x %s\" (%s x %s m), %s, %s, no data %s, sea %s; "
                      "preview %s x %s px, relief x %s"),
                   views);
}

}  // namespace tolven::preview
