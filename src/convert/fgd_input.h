// FGD DEM input of the true-scale exports: recognising it among the inputs, opening it as one
// grid source with its resolution, box and step, and its listing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/elevation_grid.h"
#include "host/user_message.h"
#include "preview/preview_image.h"

namespace tolven {
class TilesAhead;
}

namespace tolven::convert {

struct FgdRequest {
  int resolution_m = 0;  // 0: the finest present
  std::string bbox;      // "LAT1,LON1,LAT2,LON2", empty for none
  int step = 1;
  double sea_height = 0.0;
  // Asked while the meshes are found and read, besides Ctrl-C (a preview window's close); any
  // thread may ask it.
  std::function<bool()> stop_requested;
};

// Whether this build reads FGD DEM input at all.
bool FgdInputAvailable();

// Whether path is FGD DEM input, by its content (a folder other than one of 50 m tiles, a ZIP or
// an XML file); also in a build without the FGD readers (FgdInputAvailable false), which refuses
// it.
bool IsFgdInput(const std::string& path);
// The same, for inputs that are read as tiles unless one is FGD DEM input: a regular file is
// opened as a tile in tiles and its first read looked at, so that the tile is not opened again.
bool IsFgdInput(const std::string& path, TilesAhead& tiles);

// Whether one of the inputs on a tolven-convert command line is FGD DEM input (the values of
// options that take one are passed over), by content: also in a build that cannot read it.
bool NamesFgdInput(const std::vector<std::string>& arguments);
// The first such input as written (UTF-8, as the arguments are), empty when there is none.
std::string FgdInputNamed(const std::vector<std::string>& arguments);

// The checks of the FGD options' values; an error text (for the usage line) or "".
std::string CheckFgdRequest(const FgdRequest& request);

// How reading FGD DEM input failed: the input is refused (exit status 2), it could not be read
// (1), or Ctrl-C (SIGTERM, SIGHUP) stopped it (1, as an interrupted output). The reading asks
// the interrupt flag (platform/interrupts.h) between pieces of input.
enum class FgdFailure { kRefused, kFailed, kInterrupted };

// Opens a part of a grid (its rows and columns) as a source of its own (the same points), so that
// parts of a large grid can be read at once; nullptr when it cannot.
using RowBandOpener = preview::BandOpener;

// The mosaic of paths; null with *failure and *kind when it cannot be opened. *layer gets a layer
// name for it (the type and mesh code of its first mesh, e.g. DEM5A_53394500). *input_files gets
// every file on disk that holds one of the DEM documents found (an XML file, or the ZIP file that
// holds one), each once, including those the mosaic then leaves out. *bands, when given, gets
// an opener of parts of the mosaic's grid (the documents are not searched for again).
std::unique_ptr<grid::ElevationGridSource> OpenFgdSource(const std::vector<std::string>& paths,
                                                         const FgdRequest& request,
                                                         std::string* layer,
                                                         std::vector<std::string>* input_files,
                                                         UserMessage* failure, FgdFailure* kind,
                                                         RowBandOpener* bands = nullptr);

// How a source of OpenFgdSource failed, once reading a row of it failed.
FgdFailure FgdSourceFailure(const grid::ElevationGridSource& source);

// The --list text (UTF-8); empty with *failure and *kind when the input cannot be listed.
std::string ListFgdInput(const std::vector<std::string>& paths, const FgdRequest& request,
                         UserMessage* failure, FgdFailure* kind);

// What the dialog's list shows of FGD DEM input: one entry per mesh the mosaic takes, in its
// order (finest, best type, newest first), and the size of the grid they make.
struct FgdMeshListing {
  struct Mesh {
    std::string mesh_code;  // 6 or 8 digits
    std::string type;       // "DEM10B"
    std::string date;       // yyyy-mm-dd
    std::string datum;      // "JGD2011"
    int columns = 0;
    int rows = 0;
  };
  std::vector<Mesh> meshes;
  int grid_columns = 0;
  int grid_rows = 0;
  int resolution_m = 0;
  std::string layer;  // the layer name an export takes by default (DEM10B_533945)
};

// The meshes of paths, reading only the documents' headers; false with *failure when the input
// cannot make one grid (or cannot be read).
bool ListFgdMeshes(const std::vector<std::string>& paths, const FgdRequest& request,
                   FgdMeshListing* listing, UserMessage* failure);

// A window of a grid's points: rows first_row to first_row + rows - 1, and likewise columns.
struct GridWindow {
  int first_row = 0;
  int rows = 0;
  int first_column = 0;
  int columns = 0;
};

// One output of a split of FGD DEM input: a mesh of the level, the window of the whole grid its
// output holds, and how to open the mosaic of the DEM documents that reach it (at the whole
// grid's resolution, every point of the lattice; its grid lies inside the window's box, and may
// be smaller where the data leaves points out). open gives *layer the mosaic's layer name, or
// nullptr with *failure and *kind.
struct FgdPart {
  std::string mesh_code;
  GridWindow window;
  std::function<std::unique_ptr<grid::ElevationGridSource>(std::string* layer, UserMessage* failure,
                                                           FgdFailure* kind)>
      open;
};

struct FgdSplit {
  grid::GridGeometry whole;              // the grid of all the input, as one export would make it
  std::vector<std::string> input_files;  // as OpenFgdSource gives them
  std::vector<FgdPart> parts;            // north to south, west to east
};

// Splits FGD DEM input by the meshes of one level (code_digits 4: primary, 80 km; 6: secondary,
// 10 km): every mesh of the level that a DEM document reaches, with the whole grid's points that
// lie in it, and with shared_edges the first row and column of its southern and eastern
// neighbours too (where the whole grid has them), so that neighbouring outputs share their edge
// points. The documents are found once; false with *failure and *kind when they cannot be.
bool SplitFgdInput(const std::vector<std::string>& paths, const FgdRequest& request,
                   int code_digits, bool shared_edges, FgdSplit* split, UserMessage* failure,
                   FgdFailure* kind);

// The EPSG code of the Japan Plane Rectangular zone numbered like tokyo_zone (EPSG:30161-30179)
// on the datum of FGD data: JGD2011's zones (EPSG:6669-6687), the nearest PROJ has for JGD2000
// and JGD2024 data as well.
int JgdZoneLike(int tokyo_zone);

}  // namespace tolven::convert
