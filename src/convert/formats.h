// The table of output formats: one row per format with everything a front end or the export
// needs of it (names, extension, the shape of input it takes, its passes, its options and its
// write function), so that a new format is its writer's folder and one row here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dxf/surface_writers.h"
#include "host/output_host.h"
#include "mesh/dxf/mesh_dxf_writer.h"
#include "mesh/tin/triangle_mesh.h"
#include "options/conversion_options.h"
#include "output/output_sink.h"
#include "raster/raster_grid.h"
#include "raster/tiff_layout.h"
#include "tiles/tile_set.h"

namespace tolven::convert {

// What a format's writer reads.
enum class InputShape {
  kTileLines,     // the 50 m tiles' data lines as they stand (the dialog's DXF surfaces)
  kGridRows,      // rows of a regular grid placed in a plane zone (mesh::TerrainRows)
  kTriangleMesh,  // a simplified triangle mesh built from the grid rows
  kRaster,        // raster tiles of heights
};

// The options that not every format takes, one bit each: a format's row says which apply, and
// the command line refuses one given to a format it does not apply to.
enum FormatOption : std::uint32_t {
  kSurfaceOption = 1u << 0,      // --surface faces|bezier (the dialog's two surfaces)
  kRatioOption = 1u << 1,        // --ratio (a west-east stretch)
  kMeshOption = 1u << 2,         // --mesh faces|polyface|bezier
  kSolidOption = 1u << 3,        // --solid BASE
  kCompressOption = 1u << 4,     // --compress deflate|zstd (GeoTIFF tiles)
  kTileSizeOption = 1u << 5,     // --tile-size 256|512
  kHeightRangeOption = 1u << 6,  // --height-range LOW,HIGH (a heightmap's 0 and 65535)
  // A simplified surface: --max-error METRES, with the budgets --max-triangles and --max-points.
  kMaxErrorOption = 1u << 7,
  kMaxTrianglesOption = 1u << 8,
  kMaxPointsOption = 1u << 9,
  kSimplifyOptions = kMaxErrorOption | kMaxTrianglesOption | kMaxPointsOption,
};

// The options of one export that the writers read, beyond the grid and its placement.
struct WriteOptions {
  mesh::DxfMesh dxf_mesh = mesh::DxfMesh::kFaces;
  std::string layer;                 // cp932, the layer name of a DXF
  std::optional<double> solid_base;  // --solid: the base's depth below the lowest point
  std::string name;                  // UTF-8, the surface's name (LandXML)
  // The raster formats.
  raster::SeaCells sea = raster::SeaCells::kValue;
  raster::TiffCompression compression = raster::TiffCompression::kDeflate;
  int tile_size = 512;
  bool height_range_given = false;
  double height_low = 0, height_high = 0;
  unsigned workers = 1;
};

// What a writer's pass count depends on.
struct PassFacts {
  bool every_point = true;   // every grid point is a vertex (sea as a height, no gaps in the data)
  bool range_given = false;  // a heightmap's --height-range
};

using TileLinesWriter = ExportResult (*)(OutputSink&, TileSet&, const ConversionOptions&,
                                         OutputHost&);
using TriangleMeshWriter = mesh::MeshResult (*)(OutputSink&, const mesh::TriangleMesh&,
                                                const mesh::Placement&, const WriteOptions&);
using GridRowsWriter = mesh::MeshResult (*)(OutputSink&, mesh::TerrainRows&, const mesh::Placement&,
                                            const WriteOptions&);
// A raster writer reads the grid source's points as they are; *summary (when it has one) gets a
// line on what it wrote for the user (a heightmap's range).
using RasterWriter = raster::RasterResult (*)(OutputSink&, grid::ElevationGridSource&,
                                              const WriteOptions&, const raster::RasterHooks&,
                                              std::string* summary);

struct Format {
  // The --format name; empty for the dialog's DXF surfaces, which the command line writes when
  // no --format is given.
  std::string_view name;
  std::string_view alias;      // another --format name (empty for none)
  std::string_view extension;  // the file extension, without the dot
  std::string_view title;      // what the format is, as a person names it ("binary STL")
  std::string_view writes;     // what the format writes, for --formats
  InputShape input;
  std::uint32_t options;  // the FormatOption bits that apply
  // How many passes over the grid a complete export makes (for the progress bar's total).
  int (*passes)(const PassFacts&);
  TileLinesWriter write_tile_lines;  // for InputShape::kTileLines
  GridRowsWriter write_grid_rows;    // for InputShape::kGridRows
  // A simplified surface (InputShape::kTriangleMesh, and the grid rows' formats with
  // --max-error); nullptr where the format takes none.
  TriangleMeshWriter write_triangle_mesh = nullptr;
  RasterWriter write_raster = nullptr;  // for InputShape::kRaster
  // The extension of the world file written beside the output (empty for none).
  std::string_view world_file = "";
};

// Every format, the dialog's DXF first.
std::span<const Format> Formats();

// The format a --format value names (its name or alias, in any case); nullptr for none.
const Format* FormatNamed(std::string_view name);

// The format an output file's extension names (in any case), nullptr for none; a .dxf file is the
// dialog's DXF.
const Format* FormatOfPath(std::string_view path);

// The dialog's DXF surfaces (3DFACE sheet or Bezier mesh, by ConversionOptions::surface_type).
const Format& DialogDxf();

// The --format names of the formats that take one, joined by joint and before the last by
// last_joint: "dxf, stl, obj or glb", "dxf|stl|obj|glb".
std::string FormatNameList(std::string_view joint, std::string_view last_joint);

}  // namespace tolven::convert
