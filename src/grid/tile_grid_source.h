// TileGridSource: the 50 m mesh tiles of a rectangle as an ElevationGridSource, the tiles of a
// tile row joined seamlessly west to east like the DXF writers' RowLine, sampled by DensityStep.
//
// Point (row R, column C) of the grid is data line s * R of the joined tile rows (north to south)
// and field s * C of the joined line (west to east), s being the density step; it lies at the
// centre of its 1.5" x 2.25" cell on the Tokyo datum (see grid/mesh_code.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "grid/elevation_grid.h"
#include "grid/mesh_code.h"
#include "host/user_message.h"
#include "options/conversion_options.h"
#include "tiles/tile_set.h"

namespace tolven::grid {

// How an elevation field becomes metres.
enum class ElevationRule {
  kFourCharacters,  // the DXF writers' rule: the first four characters read as metres
  kExact,           // all five characters, in 0.1 m units
};

struct TileGridOptions {
  Density density = Density::kEveryPoint;
  // cp932 text replacing kSeaField, cut to four characters.
  std::string sea_value = std::string(kDefaultSeaValue);
  ElevationRule elevation = ElevationRule::kFourCharacters;
};

// A rectangle of tiles, some of which may be missing, in grid order.
struct TileLayout {
  int rows = 0;
  int columns = 0;
  MeshCell north_west;  // the mesh of row 0, column 0
  // The tile sets the present tiles belong to, and for each cell (r * columns + c) which set and
  // which of its rows and columns holds it; set -1 for a missing tile.
  std::vector<TileSet> sets;
  struct Cell {
    int set = -1;
    int row = 0;
    int column = 0;
  };
  std::vector<Cell> cells;

  int missing() const;
};

struct TileLayoutSelection {
  bool accepted = false;
  TileLayout layout;
  UserMessage refusal;
};

// A full rectangle as SelectTiles accepts it. A single tile must be named by its mesh code.
TileLayoutSelection LayoutOfTileSet(TileSet tiles);

// Without fill_missing: SelectTiles, then LayoutOfTileSet. With it: any set of mesh-named tiles
// (at most max_tiles, no mesh twice) in the smallest rectangle that holds them; the cells no file
// fills are missing tiles, which read as sea. The rectangle's own size is the caller's to bound.
TileLayoutSelection SelectTileLayout(const std::vector<std::string>& paths, bool fill_missing,
                                     int max_tiles = kMaxTiles);

class TileGridSource : public ElevationGridSource {
 public:
  TileGridSource(TileLayout layout, const TileGridOptions& options);
  ~TileGridSource() override;

  const GridGeometry& geometry() const override { return geometry_; }
  bool ReadRow(std::span<double> heights, std::span<PointKind> kinds) override;
  bool SplitsRows() const override { return true; }
  bool ReadRowText(std::string& text) override;  // the joined data line of the row
  void ParseRowText(std::string_view text, std::span<double> heights,
                    std::span<PointKind> kinds) const override;
  UserMessage Failure() const override { return failure_; }
  bool Rewind() override;
  bool MayHaveNoData() const override { return false; }  // missing tiles read as sea
  // Reads the tiles on a few threads at once, each tile by itself. Only for tiles whose data lines
  // are all 1009 bytes (a shorter or longer line moves the values of its eastern neighbours in
  // the joined line, which a tile alone cannot see): otherwise false.
  bool HeightRange(double* lowest, double* highest) override;

  // Opens every present tile (past its header line); streams left open, by an earlier pass or
  // by the header read (OpenTilesReadingHeaders), go back to their first data line instead.
  // ReadRow opens them on first use too; call it to tell an unreadable tile apart before
  // anything is written.
  bool Open();
  void Close();

  const TileLayout& layout() const { return layout_; }
  // The height sea points get: the sea value by the DXF writers' rule.
  double sea_height() const { return sea_height_; }

 private:
  bool ReadJoinedLine(int tile_row, int line, std::string& joined);

  TileLayout layout_;
  TileGridOptions options_;
  GridGeometry geometry_;
  int step_ = 1;
  double sea_height_ = 0.0;
  bool open_ = false;
  int next_row_ = 0;      // the grid row ReadRow gives next
  int tile_row_ = -1;     // the tile row whose lines the streams are at
  int next_line_ = 0;     // the next data line of that tile row the streams give
  std::string row_line_;  // the joined data line (missing tiles as sea fields)
  std::string data_line_;
  UserMessage failure_;
};

}  // namespace tolven::grid
