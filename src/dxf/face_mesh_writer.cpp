// The 3DFACE writer: one four-cornered face per cell of the sampled grid, strip by strip from
// north to south, holding two joined lines at a time.
#include <cstring>
#include <string>
#include <utility>

#include "dxf/dxf_lines.h"
#include "dxf/surface_writers.h"
#include "dxf/value_texts.h"
#include "dxf/writer_run.h"
#include "tiles/row_line.h"

namespace tolven {
namespace {

inline char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// The group-code lines between the corner values: each value line is followed by the code of
// the next value, so a face is its fixed head and twelve (value, next code) pairs.
constexpr std::string_view kAfterX1 = " 20\r\n", kAfterY1 = " 30\r\n", kAfterZ1 = " 11\r\n";
constexpr std::string_view kAfterX2 = " 21\r\n", kAfterY2 = " 31\r\n", kAfterZ2 = " 12\r\n";
constexpr std::string_view kAfterX3 = " 22\r\n", kAfterY3 = " 32\r\n", kAfterZ3 = " 13\r\n";
constexpr std::string_view kAfterX4 = " 23\r\n", kAfterY4 = " 33\r\n";

// A joined line and the Z lines of its sampled values.
struct SampledLine {
  std::string row_line;
  dxf::TextTable z;
};

}  // namespace

ExportResult WriteFaceMesh(OutputSink& sink, TileSet& tiles, const ConversionOptions& options,
                           OutputHost& host) {
  dxf::WriterRun run(sink, tiles, options, host);
  if (!run.Start()) return run.Finish();

  const int s = DensityStep(options.density);
  const int P = PointSpacing(options.density);
  const double r = HorizontalRatio(options.ratio);
  const int rows = tiles.rows;
  const int columns = tiles.columns;
  const int values = columns * static_cast<int>(kValuesPerLine);
  const int points = values / s;  // sampled points per line; a strip has points - 1 faces
  const int limit_last_row = static_cast<int>(kDataLinesPerTile) - s;

  // Every strip has the same X values: format them once.
  dxf::TextTable x;
  dxf::BuildColumnXLines(points, P, r, x);
  const std::string head = "  0\r\n3DFACE\r\n  8\r\n" + dxf::LayerLine(options.name) + " 10\r\n";
  dxf::ElevationLineCache z_cache;
  SampledLine lines[2];
  SampledLine* current = &lines[0];
  SampledLine* next = &lines[1];

  OutputBuffer& out = run.out();
  long long faces_written = 0;
  double running_y = 0.0;
  for (int i = 0; i < rows && run.Going(); ++i) {
    const bool last_row = i == rows - 1;
    const int limit = last_row ? limit_last_row : static_cast<int>(kDataLinesPerTile);
    for (int a = 0; a < limit && run.Going(); a += s) {
      // The current line: read for the very first pair, else the previous pair's next line.
      if (i == 0 && a == 0) {
        run.ReadRowLine(0, current->row_line, false);
        dxf::BuildLineZLines(current->row_line, points, s, options.sea_value, z_cache, current->z);
      } else {
        std::swap(current, next);
      }
      // The next line: data line 0 of the next tile row after a row's last pair, else data line
      // a + s of this row (the lines between are read and dropped).
      if (!last_row && a == static_cast<int>(kDataLinesPerTile) - s) {
        run.ReadRowLine(i + 1, next->row_line, false);
      } else {
        for (int skip = 1; skip < s; ++skip) run.SkipRowLines(i);
        run.ReadRowLine(i, next->row_line, false);
      }
      dxf::BuildLineZLines(next->row_line, points, s, options.sea_value, z_cache, next->z);

      const std::string y_north = dxf::RealLine(dxf::WrittenY(running_y));
      const std::string y_south = dxf::RealLine(dxf::WrittenY(running_y + P));
      const std::size_t face_bytes_max = head.size() + 4 * x.longest() + 2 * y_north.size() +
                                         2 * y_south.size() + 2 * current->z.longest() +
                                         2 * next->z.longest() + 11 * 5;
      // Faces at k = 0, s, ... while k < values - s; face j has its western corners on point j.
      for (int j = 0; j + 1 < points; ++j) {
        if (!run.Going()) break;
        char* p = out.Reserve(face_bytes_max);
        p = Put(p, head);
        p = Put(p, x[j]);
        p = Put(p, kAfterX1);
        p = Put(p, y_north);
        p = Put(p, kAfterY1);
        p = Put(p, current->z[j]);
        p = Put(p, kAfterZ1);
        p = Put(p, x[j + 1]);
        p = Put(p, kAfterX2);
        p = Put(p, y_north);
        p = Put(p, kAfterY2);
        p = Put(p, current->z[j + 1]);
        p = Put(p, kAfterZ2);
        p = Put(p, x[j + 1]);
        p = Put(p, kAfterX3);
        p = Put(p, y_south);
        p = Put(p, kAfterY3);
        p = Put(p, next->z[j + 1]);
        p = Put(p, kAfterZ3);
        p = Put(p, x[j]);
        p = Put(p, kAfterX4);
        p = Put(p, y_south);
        p = Put(p, kAfterY4);
        p = Put(p, next->z[j]);
        out.Commit(p);
        ++faces_written;
        host.PumpOneMessage();
      }
      // Also after an aborted strip: the pair has consumed its lines.
      host.DeltaProgressPos(columns * s);
      running_y = running_y + P;
    }
  }
  const long long pairs = static_cast<long long>(rows) * (kDataLinesPerTile / s) - 1;
  if (faces_written == pairs * (points - 1)) run.MarkComplete();
  return run.Finish();
}

}  // namespace tolven
