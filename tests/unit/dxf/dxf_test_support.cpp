/*
 * Builds tile grids on disk and runs them through the tested or the reference writer. MakeGrid
 * writes files named by MeshCode and passes them to SelectTiles; the resulting TileSet goes into
 * RunWriter or RunNaive. Both return the bytes and a RecordingHost that keeps a pointer to the
 * caller's TileSet, so the set must outlive that host's use.
 */
#include "dxf_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "dxf/dxf_messages.h"
#include "support/tile_fixture.h"
#include "tiles/tile_selection.h"

namespace tolven::testing {

std::string VariedField(int row, int column, int line, int k) {
  const int seed = (row * 131 + column * 977 + line * 37 + k * 11) % 4001;
  if (seed % 41 == 0) return "-9999";
  char text[8];
  std::snprintf(text, sizeof text, "%5d", seed * 7 % 37760);
  return text;
}

// The row digit grows northwards: with 2 rows, column 0 gets "533910" in row 0 and "533900" in row
// 1. More than 10 rows or columns would need a second digit.
std::string MeshCode(int rows, int row, int column) {
  char code[32];
  std::snprintf(code, sizeof code, "5339%d%d", rows - 1 - row, column);
  return code;
}

TileSet MakeGrid(const TempDir& dir, int rows, int columns, const GridFieldFunction& field,
                 int data_lines) {
  std::vector<std::string> paths;
  // Written south-east first, so the selection has to sort them.
  for (int row = rows - 1; row >= 0; --row) {
    for (int column = columns - 1; column >= 0; --column) {
      const std::string code = MeshCode(rows, row, column);
      std::string bytes =
          TileFileBytes(code, "MAP", [&](int line, int k) { return field(row, column, line, k); });
      if (data_lines < 200) {
        // Keep the header and the first data_lines lines only.
        std::size_t end = 0;
        // Passes data_lines + 1 line ends, since the header has one too: 3 data lines need 4.
        for (int i = 0; i <= data_lines; ++i) end = bytes.find("\r\n", end) + 2;
        bytes.resize(end);
      }
      paths.push_back(dir.Write(code + ".mem", bytes));
    }
  }
  TileSelection selection = SelectTiles(paths);
  EXPECT_TRUE(selection.accepted);
  return std::move(selection.tiles);
}

WriterOutput RunWriter(TileSet& tiles, const ConversionOptions& options, long long abort_at,
                       std::size_t fail_after) {
  WriterOutput output{{}, {}, RecordingHost(&tiles, abort_at)};
  MemorySink sink(fail_after, dxf_messages::kCannotWriteDxf);
  output.result = WriteSurface(sink, tiles, options, output.host);
  output.bytes = sink.bytes();
  return output;
}

WriterOutput RunNaive(TileSet& tiles, const ConversionOptions& options, long long abort_at) {
  WriterOutput output{{}, {}, RecordingHost(&tiles, abort_at)};
  StringLineOut out;
  if (options.surface_type == SurfaceType::kFaces) {
    NaiveWriteFaceMesh(out, tiles, options, output.host);
  } else {
    NaiveWriteBezierMesh(out, tiles, options, output.host);
  }
  output.bytes = std::move(out.bytes);
  return output;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    const std::size_t end = bytes.find('\n', begin);
    // Testing end == begin first keeps bytes[end - 1] inside the current line, and inside the
    // string when begin is 0.
    if (end == std::string::npos || end == begin || bytes[end - 1] != '\r') {
      ADD_FAILURE() << "line without CR LF at byte " << begin;
      break;
    }
    lines.push_back(bytes.substr(begin, end - 1 - begin));
    begin = end + 1;
  }
  return lines;
}

long long CountLines(const std::string& bytes) { return CountOccurrences(bytes, "\r\n"); }

// Counts without overlap. The needle must not be empty, or the search position would not advance.
long long CountOccurrences(const std::string& bytes, const std::string& needle) {
  long long count = 0;
  for (std::size_t at = bytes.find(needle); at != std::string::npos;
       at = bytes.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace tolven::testing
