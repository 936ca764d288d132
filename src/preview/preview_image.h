// The preview picture of an elevation grid: shaded relief with a hypsometric tint, sea and no
// data in colours of their own, mesh boundaries and codes, a scale bar and a north arrow; and the
// grid's facts that go with it.
//
// The picture is made from the grid source an export reads, in one pass over its rows: every
// row is averaged into the picture's pixels as it comes (GridReducer), so a grid of any length
// costs the picture's size in memory, not the grid's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "grid/elevation_grid.h"
#include "host/user_message.h"

namespace tolven::preview {

inline constexpr int kDefaultWidth = 1000;
inline constexpr int kMaxWidth = 16384;  // also the tallest picture made

// What the picture shows besides the shading.
enum class Layers {
  kAll,        // tint, sea and no-data colours, mesh lines and codes, scale bar, north arrow
  kShadeOnly,  // the hillshade alone, grey 1-255 for land and 0 elsewhere (for comparisons)
};

// A rectangle of a grid's points: rows [first_row, first_row + rows), columns likewise.
struct GridPart {
  int first_row = 0;
  int rows = 0;
  int first_column = 0;
  int columns = 0;
};

// Opens a source of a part of the grid being previewed, the same points as the whole grid's
// there, so that parts of a large grid are read on several threads at once; nullptr when it
// cannot (the whole source is then read alone).
using BandOpener = std::function<std::unique_ptr<grid::ElevationGridSource>(const GridPart&)>;

struct PreviewOptions {
  int width = kDefaultWidth;  // pixels, 1 to kMaxWidth
  Layers layers = Layers::kAll;
  // Asked between rows; true ends the reading (PreviewStatus::kStopped).
  std::function<bool()> stop_requested;
  // Rows read so far, for a progress display on another thread (may be null).
  std::atomic<long long>* rows_read = nullptr;
  // Reading in parts (see BandOpener): at most this many threads; 0 for the usable processors
  // (at most 16).
  unsigned threads = 0;
  // Grids of fewer points are read whole, even with a BandOpener: opening the parts would cost
  // more than it saves.
  long long parts_from = 4'000'000;
};

// What the grid holds, for the windows and the summary line.
struct GridFacts {
  int rows = 0;
  int columns = 0;
  double lat_step = 0;  // degrees
  double lon_step = 0;
  double spacing_north_m = 0;  // between rows, at the grid's central latitude
  double spacing_east_m = 0;   // between columns
  double width_m = 0;          // the grid's extent on the ground (cells included)
  double height_m = 0;
  bool has_heights = false;  // some land point
  double lowest = 0;         // of the land points
  double highest = 0;
  grid::Datum datum = grid::Datum::kTokyo;
  long long land_points = 0;
  long long sea_points = 0;
  long long no_data_points = 0;
  double no_data_share() const;  // 0 to 1
  double sea_share() const;
};

struct PreviewImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows north to south, 3 bytes a pixel
  GridFacts facts;
  double exaggeration = 1;  // the hillshade's vertical exaggeration
  double pixel_east_m = 0;  // a pixel's size on the ground
  double pixel_north_m = 0;
};

enum class PreviewStatus { kDone, kFailed, kStopped };

struct PreviewResult {
  PreviewStatus status = PreviewStatus::kFailed;
  UserMessage message;  // why it failed
  PreviewImage image;
};

// The picture of source (read from its next row to its end: a fresh source, or rewound). bands,
// when given, lets a large grid be read in parts on several threads.
PreviewResult MakePreview(grid::ElevationGridSource& source, const PreviewOptions& options,
                          const BandOpener& bands = {});

// The picture's height for a grid of this geometry at this width: the grid's shape on the
// ground (its rows and columns as metres at its central latitude), at least 1 and at most
// kMaxWidth.
int PictureHeight(const grid::GridGeometry& geometry, int width);

// The hillshade's vertical exaggeration for a picture of the grid: a relief whose height range
// is a tenth of the picture's width on the ground looks as it is (1); flatter ground is raised
// until it would (the range being a tenth of the width), up to 10 times. Rounded to 0.1.
double ExaggerationFor(double width_m, double lowest, double highest);

// One line on the grid and the picture: "400 x 400 points, 1.5" x 2.25" (46 x 57 m), 12.0 to
// 1234.5 m, Tokyo, no data 0.0%, sea 10.2%; preview 1000 x 812 px, relief x 2.5".
std::string SummaryLine(const PreviewImage& image);

// Box averaging of a grid's rows into a raster of width x height cells (each at most the grid's
// columns and rows): each grid point falls into exactly one cell, that of its centre, and a cell
// holds the mean height of its land points and how many points of each kind fell in it. Rows
// are added in order, each once; only the current raster row is held while it fills.
class GridReducer {
 public:
  struct Cell {
    double sum = 0;  // of the land heights
    std::uint32_t land = 0;
    std::uint32_t sea = 0;
    std::uint32_t no_data = 0;
  };
  // Where finished raster rows go: (raster row, first cell, cells), the cells being those of
  // raster columns [first cell, first cell + cells.size()) that the reducer's columns reach.
  // Parts of a grid share the raster rows and columns at their edges: the receiver adds them up.
  using RowSink = std::function<void(int raster_row, int first_cell, std::span<const Cell> cells)>;

  // For the whole grid's rows, or for its columns [first_column, first_column + columns) only
  // (a part of it; columns 0: to the grid's last).
  GridReducer(int grid_rows, int grid_columns, int width, int height, RowSink sink,
              int first_column = 0, int columns = 0);

  // Adds grid row `row` (rows come in increasing order): the values of the reducer's columns.
  void AddRow(int row, std::span<const double> heights, std::span<const grid::PointKind> kinds);
  // Hands on the raster row still filling.
  void Finish();

  // The raster cell column of grid column c, and row of grid row r.
  int CellColumn(int c) const;
  int CellRow(int r) const;

  // The facts gathered over the rows added (points of each kind, the land heights' range).
  long long land_points() const { return land_points_; }
  long long sea_points() const { return sea_points_; }
  long long no_data_points() const { return no_data_points_; }
  double lowest() const { return lowest_; }
  double highest() const { return highest_; }

  // Memory held for the rows (bytes), for the tests of its bound.
  std::size_t bytes_held() const {
    return cells_.capacity() * sizeof(Cell) + column_cell_.capacity() * sizeof(int);
  }

 private:
  int grid_rows_;
  int grid_columns_;
  int first_column_;
  int columns_;
  int first_cell_;
  int width_;
  int height_;
  RowSink sink_;
  std::vector<int> column_cell_;  // cell column of each of the reducer's columns, less first_cell_
  std::vector<Cell> cells_;       // the raster row filling, the cells the columns reach
  int current_ = -1;              // its raster row, -1 before the first
  long long land_points_ = 0;
  long long sea_points_ = 0;
  long long no_data_points_ = 0;
  double lowest_ = 0;
  double highest_ = 0;
};

}  // namespace tolven::preview
