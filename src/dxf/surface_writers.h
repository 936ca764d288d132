// The two DXF surface writers: a sheet of 3DFACE entities, or one Bezier POLYLINE polygon mesh.
#pragma once

#include "dxf/output_sink.h"
#include "host/output_host.h"
#include "host/user_message.h"
#include "options/conversion_options.h"
#include "tiles/tile_set.h"

namespace tolven {

enum class ExportStatus {
  kComplete,     // the whole surface was written
  kAborted,      // Abort was pressed; the file is well formed and holds what was written
  kWriteFailed,  // the output could not be written; the file is incomplete
  kTileFailed,   // a tile could not be opened or read; the file is incomplete
};

struct ExportResult {
  ExportStatus status = ExportStatus::kComplete;
  UserMessage message;  // what failed, for kWriteFailed and kTileFailed
};

// Each writer writes the whole file content through out, from the opening to the closing lines,
// and leaves closing the sink to the caller. It sets the busy state and the processing flag
// through host, opens and closes the tile streams itself (they are closed however it returns),
// pumps one message after every face or point and advances the progress bar per tile data line.
ExportResult WriteFaceMesh(OutputSink& out, TileSet& tiles, const ConversionOptions& options,
                           OutputHost& host);
ExportResult WriteBezierMesh(OutputSink& out, TileSet& tiles, const ConversionOptions& options,
                             OutputHost& host);

// Chooses the writer by options.surface_type (0: faces, anything else: Bezier mesh).
ExportResult WriteSurface(OutputSink& out, TileSet& tiles, const ConversionOptions& options,
                          OutputHost& host);

}  // namespace tolven
