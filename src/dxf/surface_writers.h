// The two DXF surface writers: a sheet of 3DFACE entities, or one Bezier POLYLINE polygon mesh,
// and the table that front ends choose them from.
#pragma once

#include <span>
#include <string_view>

#include "host/output_host.h"
#include "host/output_result.h"
#include "host/user_message.h"
#include "options/conversion_options.h"
#include "output/output_sink.h"
#include "tiles/tile_set.h"

namespace tolven {

enum class ExportStatus {
  kComplete,     // the whole surface was written
  kAborted,      // Abort was pressed; the file is well formed and holds what was written
  kWriteFailed,  // the output could not be written; the file is incomplete
  kTileFailed,   // a tile could not be opened or read; the file is incomplete
};

// message: what failed, for kWriteFailed and kTileFailed; written and expected count entities:
// faces, or mesh vertices.
using ExportResult = OutputResult<ExportStatus>;

// Each writer writes the whole file content through out, from the opening to the closing lines,
// and leaves closing the sink to the caller. It sets the busy state and the processing flag
// through host, opens and closes the tile streams itself (they are closed however it returns),
// pumps one message after every face or point and advances the progress bar per tile data line.
ExportResult WriteFaceMesh(OutputSink& out, TileSet& tiles, const ConversionOptions& options,
                           OutputHost& host);
ExportResult WriteBezierMesh(OutputSink& out, TileSet& tiles, const ConversionOptions& options,
                             OutputHost& host);

using SurfaceWriter = ExportResult (*)(OutputSink&, TileSet&, const ConversionOptions&,
                                       OutputHost&);

// A surface type with everything a front end needs of it.
struct SurfaceKind {
  SurfaceType type;
  const char* label;           // the radio button's caption, cp932
  std::string_view cli_name;   // the value of tolven-convert's --surface
  SurfaceWriter write;         //
  std::string_view extension;  // the default file extension, without the dot
  // How far the writer advances the progress bar over a whole export of rows x columns tiles.
  long long (*progress_total)(int rows, int columns, Density density);
};

// Both surface types, in the order of their radio buttons.
std::span<const SurfaceKind> SurfaceKinds();
const SurfaceKind& SurfaceKindOf(SurfaceType type);

// Writes the surface options.surface_type names.
ExportResult WriteSurface(OutputSink& out, TileSet& tiles, const ConversionOptions& options,
                          OutputHost& host);

}  // namespace tolven
