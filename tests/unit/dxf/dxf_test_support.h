// Tile grids in a temp directory and runs of the writers, for the DXF tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dxf/surface_writers.h"
#include "naive_writer.h"
#include "options/conversion_options.h"
#include "output/output_sink.h"
#include "recording_host.h"
#include "support/temp_dir.h"
#include "tiles/tile_set.h"

namespace tolven::testing {

// The field text of tile (row, column), data line `line`, value k.
using GridFieldFunction = std::function<std::string(int row, int column, int line, int k)>;

// Varied elevations with some sea, different in every tile, so seams and offsets show.
std::string VariedField(int row, int column, int line, int k);

// The mesh code of tile (row, column) of a grid with rows tile rows (row 0 northernmost).
std::string MeshCode(int rows, int row, int column);

// Writes a rows x columns grid of tile files into dir and selects them.
TileSet MakeGrid(const TempDir& dir, int rows, int columns,
                 const GridFieldFunction& field = VariedField, int data_lines = 200);

struct WriterOutput {
  std::string bytes;
  ExportResult result;
  RecordingHost host;
};

// Runs the real writer (by surface type) into memory, pressing Abort in pump abort_at (0: never).
WriterOutput RunWriter(TileSet& tiles, const ConversionOptions& options, long long abort_at = 0,
                       std::size_t fail_after = static_cast<std::size_t>(-1));
// Runs the plain reference writer the same way.
WriterOutput RunNaive(TileSet& tiles, const ConversionOptions& options, long long abort_at = 0);

// The lines of a CR LF text (without their ends); fails the test on a bare LF.
std::vector<std::string> SplitLines(const std::string& bytes);
long long CountLines(const std::string& bytes);
long long CountOccurrences(const std::string& bytes, const std::string& needle);

}  // namespace tolven::testing
