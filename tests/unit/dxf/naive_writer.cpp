/*
 * Writes a tile grid as DXF text, line by line, either as 3DFACE entities or as one Bezier mesh.
 * Both writers open the tile streams, read lines joined across the tile columns from north to
 * south, scale the values to millimetres and hand the text to a LineOut, which adds the CR. Tile
 * lines are consumed in file order, so reads and skips together must advance by exactly one
 * density step. When the processing flag drops to 0 the loops end, but the closing lines are still
 * written.
 */
#include "naive_writer.h"

#include <cstring>

#include "tiles/row_line.h"

namespace tolven::testing {
namespace {

void WriteReal(LineOut& out, double value) {
  // The largest double takes 309 digits before the point; with sign, point, six decimals and line
  // feed that is 318 characters, so 512 is enough.
  char text[512];
  std::snprintf(text, sizeof text, "%f\n", value);
  out.WriteString(text);
}

void WriteInt(LineOut& out, int value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d\n", value);
  out.WriteString(text);
}

void WriteLayer(LineOut& out, const std::string& name) {
  std::string line = name;
  // Replaces breaks before the line's own "\n" is added, one space per byte: "a\r\nb" becomes "a
  // b". A break left in the name would shift the code and value pairs that follow.
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  line += "\n";
  out.WriteString(line.c_str());
}

double Elevation(const std::string& row_line, int k, const std::string& sea) {
  return ElevationMetres(
      ConvertElevationText(RowLineValue(row_line, static_cast<std::size_t>(k)), sea));
}

// Takes the next unread line of each tile in the row, west to east. With 200 values per tile, k =
// 200 in the joined line is value 0 of the second tile.
void ReadJoined(TileSet& tiles, int row, std::string& joined) {
  std::string line;
  joined.clear();
  for (int c = 0; c < tiles.columns; ++c) {
    tiles.Stream(row, c).ReadLine(line);
    AppendToRowLine(joined, line);
  }
}

// Moves all columns together, so that the next joined read takes the same line number from each
// tile.
void SkipRow(TileSet& tiles, int row) {
  for (int c = 0; c < tiles.columns; ++c) tiles.Stream(row, c).SkipLine();
}

}  // namespace

void StringLineOut::WriteString(const char* line) {
  for (const char* p = line; *p != '\0'; ++p) {
    if (*p == '\n') bytes += '\r';
    bytes += *p;
  }
}

void FileLineOut::WriteString(const char* line) {
  // What a text-mode stream does with each line: its "\n" reaches the file as CR LF.
  const std::size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') {
    std::fwrite(line, 1, length - 1, file_);
    std::fwrite("\r\n", 1, 2, file_);
  } else {
    std::fwrite(line, 1, length, file_);
  }
}

void NaiveWriteFaceMesh(LineOut& out, TileSet& tiles, const ConversionOptions& options,
                        OutputHost& host) {
  host.SetBusyState(true);
  host.SetProcessingFlag(1);
  tiles.OpenTileStreams(nullptr);
  const int s = DensityStep(options.density);
  const int P = PointSpacing(options.density);
  const double r = HorizontalRatio(options.ratio);
  out.WriteString("  0\n");
  out.WriteString("SECTION\n");
  out.WriteString("  2\n");
  out.WriteString("ENTITIES\n");
  double running_y = 0.0;
  std::string current, next;
  for (int i = 0; i < tiles.rows && host.ProcessingFlag() == 1; ++i) {
    // The southernmost tile row has no row below to pair its last line with, so it stops one step
    // early. One tile at step 4 gives a = 0 to 192, which is 49 pairs.
    const int limit = i == tiles.rows - 1 ? 200 - s : 200;
    for (int a = 0; a < limit && host.ProcessingFlag() == 1; a += s) {
      if (i == 0 && a == 0) {
        ReadJoined(tiles, 0, current);
      } else {
        // The south edge of one strip is the north edge of the next, so that line is reused; its
        // stream has already moved past it.
        current = next;
      }
      if (i != tiles.rows - 1 && a == 200 - s) {
        ReadJoined(tiles, i + 1, next);
      } else {
        for (int skip = 0; skip < s - 1; ++skip) SkipRow(tiles, i);
        ReadJoined(tiles, i, next);
      }
      double running_x = 0.0;
      for (int k = 0; k < tiles.columns * 200 - s; k += s) {
        // An abort takes effect between faces, so a started face is complete. The strip still
        // advances the progress bar once below.
        if (host.ProcessingFlag() == 0) break;
        // X is a running sum, not k times the spacing. The two can round differently, and the byte
        // comparison needs the same sums. Spacing 50 with ratio "115" adds 57.5 m per step.
        const double east = running_x + P * r;
        const double south = running_y + P;
        const double z1 = Elevation(current, k, options.sea_value);
        const double z2 = Elevation(current, k + s, options.sea_value);
        const double z3 = Elevation(next, k + s, options.sea_value);
        const double z4 = Elevation(next, k, options.sea_value);
        out.WriteString("  0\n");
        out.WriteString("3DFACE\n");
        out.WriteString("  8\n");
        WriteLayer(out, options.name);
        out.WriteString(" 10\n");
        WriteReal(out, running_x * 1000.0);
        out.WriteString(" 20\n");
        // Multiplying by a negative factor turns 0.0 into -0.0, so the first strip prints
        // "-0.000000".
        WriteReal(out, running_y * -1000.0);
        out.WriteString(" 30\n");
        WriteReal(out, z1 * 1000.0);
        out.WriteString(" 11\n");
        WriteReal(out, east * 1000.0);
        out.WriteString(" 21\n");
        WriteReal(out, running_y * -1000.0);
        out.WriteString(" 31\n");
        WriteReal(out, z2 * 1000.0);
        out.WriteString(" 12\n");
        WriteReal(out, east * 1000.0);
        out.WriteString(" 22\n");
        WriteReal(out, south * -1000.0);
        out.WriteString(" 32\n");
        WriteReal(out, z3 * 1000.0);
        out.WriteString(" 13\n");
        WriteReal(out, running_x * 1000.0);
        out.WriteString(" 23\n");
        WriteReal(out, south * -1000.0);
        out.WriteString(" 33\n");
        WriteReal(out, z4 * 1000.0);
        host.PumpOneMessage();
        running_x = east;
      }
      host.DeltaProgressPos(tiles.columns * s);
      running_y += P;
    }
  }
  out.WriteString("  0\n");
  out.WriteString("ENDSEC\n");
  out.WriteString("  0\n");
  out.WriteString("EOF\n");
  // Going idle before the streams close is visible to the host: RecordingHost logs "idle(open)".
  host.SetBusyState(false);
  tiles.CloseTileStreams();
}

void NaiveWriteBezierMesh(LineOut& out, TileSet& tiles, const ConversionOptions& options,
                          OutputHost& host) {
  host.SetBusyState(true);
  host.SetProcessingFlag(1);
  tiles.OpenTileStreams(nullptr);
  const double r = HorizontalRatio(options.ratio);
  const int s = DensityStep(options.density);
  const int P = PointSpacing(options.density);
  // L sampled lines give 3 * (L - 1) + 1 control rows, the size needed for L - 1 cubic patches
  // that share their edges. One tile at step 4 has 50 lines, so M is 148.
  const int M = 3 * (tiles.rows * 200 / s) - 2;
  const int N = 3 * (tiles.columns * 200 / s) - 2;
  for (const char* line :
       {"  0\n", "SECTION\n", "  2\n", "ENTITIES\n", "  0\n", "POLYLINE\n", "  8\n"}) {
    out.WriteString(line);
  }
  WriteLayer(out, options.name);
  out.WriteString(" 66\n");
  out.WriteString("1\n");
  out.WriteString(" 70\n");
  out.WriteString("16\n");
  out.WriteString(" 71\n");
  WriteInt(out, M);
  out.WriteString(" 72\n");
  WriteInt(out, N);
  out.WriteString(" 75\n");
  out.WriteString("8\n");
  double south = 0.0;
  std::string joined, line;
  for (int row = 0; row < tiles.rows && host.ProcessingFlag() == 1; ++row) {
    for (int v = 0; v < 200 && host.ProcessingFlag() == 1; v += s) {
      // Outer lines are doubled and inner ones tripled, so each patch of four control rows holds
      // two copies of either edge line: A A B B, then B B C C, sharing one B. For 50 lines that is
      // 2 + 48 * 3 + 2 = 148, matching M.
      const int line_repeat =
          ((row == 0 && v == 0) || (row == tiles.rows - 1 && v == 200 - s)) ? 2 : 3;
      joined.clear();
      for (int c = 0; c < tiles.columns; ++c) {
        if (host.ProcessingFlag() == 0) break;
        tiles.Stream(row, c).ReadLine(line);
        AppendToRowLine(joined, line);
      }
      for (int copy = 0; copy < line_repeat; ++copy) {
        double east = 0.0;
        for (int k = 0; k < tiles.columns * 200; k += s) {
          if (host.ProcessingFlag() == 0) break;
          const int point_repeat = (k == 0 || k == tiles.columns * 200 - s) ? 2 : 3;
          const double e = Elevation(joined, k, options.sea_value);
          const double x = east * 1000.0, y = south * -1000.0, z = e * 1000.0;
          // The copies of a point are written before the pump, so an abort cannot separate them.
          for (int p = 0; p < point_repeat; ++p) {
            out.WriteString("  0\n");
            out.WriteString("VERTEX\n");
            out.WriteString("  8\n");
            WriteLayer(out, options.name);
            out.WriteString(" 10\n");
            WriteReal(out, x);
            out.WriteString(" 20\n");
            WriteReal(out, y);
            out.WriteString(" 30\n");
            WriteReal(out, z);
            out.WriteString(" 70\n");
            out.WriteString("64\n");
          }
          host.PumpOneMessage();
          east = P * r + east;
        }
      }
      // Progress counts tile lines, not their copies: 50 lines at step 4 add up to 200 for one
      // tile.
      host.DeltaProgressPos(tiles.columns * s);
      for (int skip = 0; skip < s - 1; ++skip) SkipRow(tiles, row);
      south = P + south;
    }
  }
  for (const char* l : {"  0\n", "SEQEND\n", "  0\n", "ENDSEC\n", "  0\n", "EOF\n"}) {
    out.WriteString(l);
  }
  host.SetBusyState(false);
  tiles.CloseTileStreams();
}

}  // namespace tolven::testing
