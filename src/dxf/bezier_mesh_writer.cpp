// The Bezier polygon-mesh writer: one POLYLINE mesh whose vertices are the sampled points, each
// line written three times (the outermost twice) and each point within a line copy three times
// (the outermost twice), so the cubic patches pass through every sampled point.
#include <string>
#include <vector>

#include "dxf/dxf_lines.h"
#include "dxf/surface_writers.h"
#include "dxf/value_texts.h"
#include "dxf/writer_run.h"
#include "tiles/row_line.h"

namespace tolven {
namespace {

// The vertex rows of one sampled line: every point's copies, end to end, built once and written
// for each line copy. point_end[j] is where the copies of point j end.
struct VertexRow {
  std::string text;
  std::vector<std::size_t> point_end;
};

void BuildVertexRow(const std::string& head, const dxf::TextTable& x, const std::string& y,
                    const dxf::TextTable& z, VertexRow& row) {
  static constexpr std::string_view kAfterX = " 20\r\n", kAfterY = " 30\r\n";
  static constexpr std::string_view kTail = " 70\r\n64\r\n";
  const std::size_t points = x.size();
  row.text.clear();
  row.point_end.resize(points);
  std::string vertex;
  for (std::size_t j = 0; j < points; ++j) {
    vertex.assign(head);
    vertex.append(x[j]).append(kAfterX).append(y).append(kAfterY).append(z[j]).append(kTail);
    const int repeat = (j == 0 || j + 1 == points) ? 2 : 3;
    for (int copy = 0; copy < repeat; ++copy) row.text.append(vertex);
    row.point_end[j] = row.text.size();
  }
}

}  // namespace

ExportResult WriteBezierMesh(OutputSink& sink, TileSet& tiles, const ConversionOptions& options,
                             OutputHost& host) {
  dxf::WriterRun run(sink, tiles, host);
  if (!run.Start()) return run.Finish();

  const double r = HorizontalRatio(options.ratio);
  const int s = DensityStep(options.density);
  const int P = PointSpacing(options.density);
  const int rows = tiles.rows;
  const int columns = tiles.columns;
  const int lines_per_tile = static_cast<int>(kDataLinesPerTile);
  const int m = rows * lines_per_tile / s;
  const int n = columns * static_cast<int>(kValuesPerLine) / s;
  const int mesh_m = 3 * m - 2;
  const int mesh_n = 3 * n - 2;

  const std::string layer = dxf::LayerLine(options.name);
  OutputStream& out = run.out();
  out.Append("  0\r\nPOLYLINE\r\n  8\r\n" + layer + " 66\r\n1\r\n 70\r\n16\r\n 71\r\n" +
             std::to_string(mesh_m) + "\r\n 72\r\n" + std::to_string(mesh_n) + "\r\n 75\r\n8\r\n");

  // Every line copy has the same X values: format them once.
  dxf::TextTable x;
  dxf::BuildColumnXLines(n, P, r, x);
  const std::string head = "  0\r\nVERTEX\r\n  8\r\n" + layer + " 10\r\n";
  dxf::ElevationLineCache z_cache;
  dxf::TextTable z;
  std::string row_line;
  VertexRow vertex_row;

  long long rows_written = 0;  // complete vertex rows
  long long vertices_written = 0;
  double south = 0.0;
  for (int tile_row = 0; tile_row < rows && run.Going(); ++tile_row) {
    for (int v = 0; v < lines_per_tile && run.Going(); v += s) {
      const bool outermost =
          (tile_row == 0 && v == 0) || (tile_row == rows - 1 && v == lines_per_tile - s);
      const int line_repeat = outermost ? 2 : 3;
      run.ReadRowLine(tile_row, row_line, true);
      dxf::BuildLineZLines(row_line, n, s, options.sea_value, z_cache, z);
      BuildVertexRow(head, x, dxf::RealLine(dxf::WrittenY(south)), z, vertex_row);

      for (int copy = 0; copy < line_repeat; ++copy) {
        // The flag is tested before each point and the pump follows each point's copies; the
        // bytes of the points passed go out in one block once the copy ends or is cut short.
        std::size_t end = 0;
        int j = 0;
        for (; j < n; ++j) {
          if (!run.Going()) break;
          end = vertex_row.point_end[j];
          host.PumpOneMessage();
        }
        out.Append(vertex_row.text.data(), end);
        if (j == n) ++rows_written;
        // Points 0 and n - 1 have two copies, the others three.
        vertices_written += j == n ? mesh_n : (j == 0 ? 0 : 3LL * j - 1);
      }
      host.DeltaProgressPos(columns * s);
      if (rows_written == line_repeat && mesh_m > line_repeat)
        run.EstimateSize(line_repeat, mesh_m);
      for (int skip = 1; skip < s; ++skip) run.SkipRowLines(tile_row);
      south = P + south;
    }
  }
  out.Append("  0\r\nSEQEND\r\n");
  if (rows_written == mesh_m) run.MarkComplete();
  ExportResult result = run.Finish();
  result.written = vertices_written;
  result.expected = static_cast<long long>(mesh_m) * mesh_n;
  return result;
}

}  // namespace tolven
