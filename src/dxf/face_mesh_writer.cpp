// The 3DFACE writer: one four-cornered face per cell of the sampled grid, strip by strip from
// north to south, holding two joined lines at a time.
#include <cstring>
#include <string>
#include <utility>

#include "dxf/dxf_lines.h"
#include "dxf/surface_writers.h"
#include "dxf/value_texts.h"
#include "dxf/writer_run.h"
#include "platform/text_vectors.h"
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

// The group-code line that follows a Z value, as an eight-byte store (five bytes count).
inline char* PutCode(char* p, const char (&code)[9]) {
  std::memcpy(p, code, 8);
  return p + 5;
}
constexpr char kCodeZ1[9] = " 11\r\n\0\0\0", kCodeZ2[9] = " 12\r\n\0\0\0",
               kCodeZ3[9] = " 13\r\n\0\0\0";

// The padded head held in registers across a strip (platform::Bytes64).
using HeadStores = platform::Bytes64;

// The size of the padded head (what HeadStores stores), and the room past a face's last byte
// that the wide stores of the head and the slots may write into.
constexpr std::size_t kHeadPad = 64;
constexpr std::size_t kSlack = kHeadPad + dxf::SlotTable::kWidth;

// A joined line and the Z lines of its sampled values: in slots when every one fits (the usual
// case), else in a TextTable.
struct SampledLine {
  std::string row_line;
  dxf::SlotTable z_slots;
  dxf::TextTable z_texts;
  bool in_slots = false;

  void Build(int points, int step, std::string_view sea_value, dxf::ElevationLineCache& cache) {
    in_slots = dxf::BuildLineZSlots(row_line, points, step, sea_value, cache, z_slots);
    if (!in_slots) dxf::BuildLineZLines(row_line, points, step, sea_value, cache, z_texts);
  }
  std::string_view z(int j) const {
    const auto i = static_cast<std::size_t>(j);
    return in_slots ? z_slots[i] : z_texts[i];
  }
  std::size_t longest() const { return in_slots ? z_slots.longest() : z_texts.longest(); }
};

// The Y line of a strip's side followed by a group code, in a slot; false when it does not fit.
bool MakeYSlot(const std::string& y, std::string_view code, char (&slot)[dxf::SlotTable::kWidth]) {
  if (y.size() + code.size() > dxf::SlotTable::kMaxText) return false;
  std::memcpy(slot, y.data(), y.size());
  std::memcpy(slot + y.size(), code.data(), code.size());
  slot[dxf::SlotTable::kMaxText] = static_cast<char>(y.size() + code.size());
  return true;
}

}  // namespace

ExportResult WriteFaceMesh(OutputSink& sink, TileSet& tiles, const ConversionOptions& options,
                           OutputHost& host) {
  dxf::WriterRun run(sink, tiles, host);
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
  // The X lines with the group code that follows each corner's X, one table per corner.
  dxf::SlotTable x_slots[4];
  for (int corner = 0; corner < 4; ++corner) {
    static constexpr std::string_view kAfterX[4] = {kAfterX1, kAfterX2, kAfterX3, kAfterX4};
    x_slots[corner].Reset(static_cast<std::size_t>(points));
    for (int j = 0; j < points; ++j) {
      x_slots[corner].Set(static_cast<std::size_t>(j), x[static_cast<std::size_t>(j)],
                          kAfterX[corner]);
    }
  }
  const bool x_in_slots =
      x_slots[0].fits() && x_slots[1].fits() && x_slots[2].fits() && x_slots[3].fits();
  const std::string head = "  0\r\n3DFACE\r\n  8\r\n" + dxf::LayerLine(options.name) + " 10\r\n";
  // A head that fits is copied with four 16-byte stores from a padded copy.
  const bool head_padded = head.size() <= kHeadPad;
  char head_pad[kHeadPad] = {};
  if (head_padded) std::memcpy(head_pad, head.data(), head.size());
  const std::size_t head_size = head.size();
  dxf::ElevationLineCache z_cache;
  SampledLine lines[2];
  SampledLine* current = &lines[0];
  SampledLine* next = &lines[1];

  OutputStream& out = run.out();
  const long long pairs = static_cast<long long>(rows) * (kDataLinesPerTile / s) - 1;
  long long faces_written = 0;
  long long pairs_written = 0;
  double running_y = 0.0;
  for (int i = 0; i < rows && run.Going(); ++i) {
    const bool last_row = i == rows - 1;
    const int limit = last_row ? limit_last_row : static_cast<int>(kDataLinesPerTile);
    for (int a = 0; a < limit && run.Going(); a += s) {
      // The current line: read for the very first pair, else the previous pair's next line.
      if (i == 0 && a == 0) {
        run.ReadRowLine(0, current->row_line, false);
        current->Build(points, s, options.sea_value, z_cache);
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
      next->Build(points, s, options.sea_value, z_cache);

      const std::string y_north = dxf::RealLine(dxf::WrittenY(running_y));
      const std::string y_south = dxf::RealLine(dxf::WrittenY(running_y + P));
      const std::size_t face_bytes_max = head.size() + 4 * x.longest() + 2 * y_north.size() +
                                         2 * y_south.size() + 2 * current->longest() +
                                         2 * next->longest() + 11 * 5 + kSlack;
      char y_slots[4][dxf::SlotTable::kWidth];
      const bool fast =
          x_in_slots && current->in_slots && next->in_slots &&
          MakeYSlot(y_north, kAfterY1, y_slots[0]) && MakeYSlot(y_north, kAfterY2, y_slots[1]) &&
          MakeYSlot(y_south, kAfterY3, y_slots[2]) && MakeYSlot(y_south, kAfterY4, y_slots[3]);
      // Faces at k = 0, s, ... while k < values - s; face j has its western corners on point j.
      if (fast) {
        // Every piece is a slot copied whole: thirteen wide copies and three code stores a face.
        using dxf::SlotTable;
        const SlotTable& x1 = x_slots[0];
        const SlotTable& x2 = x_slots[1];
        const SlotTable& x3 = x_slots[2];
        const SlotTable& x4 = x_slots[3];
        const SlotTable& zc = current->z_slots;
        const SlotTable& zn = next->z_slots;
        const HeadStores head_stores(head_pad);
        for (int j = 0; j + 1 < points; ++j) {
          if (!run.Going()) break;
          const auto w = static_cast<std::size_t>(j), e = w + 1;
          char* p = out.Room(face_bytes_max);
          if (head_padded) {
            head_stores.Store(p);
            p += head_size;
          } else {
            p = Put(p, head);
          }
          p = SlotTable::Put(p, x1.slot(w));
          p = SlotTable::Put(p, y_slots[0]);
          p = PutCode(SlotTable::Put(p, zc.slot(w)), kCodeZ1);
          p = SlotTable::Put(p, x2.slot(e));
          p = SlotTable::Put(p, y_slots[1]);
          p = PutCode(SlotTable::Put(p, zc.slot(e)), kCodeZ2);
          p = SlotTable::Put(p, x3.slot(e));
          p = SlotTable::Put(p, y_slots[2]);
          p = PutCode(SlotTable::Put(p, zn.slot(e)), kCodeZ3);
          p = SlotTable::Put(p, x4.slot(w));
          p = SlotTable::Put(p, y_slots[3]);
          p = SlotTable::Put(p, zn.slot(w));
          out.Commit(p);
          ++faces_written;
          host.PumpOneMessage();
        }
      } else {
        for (int j = 0; j + 1 < points; ++j) {
          if (!run.Going()) break;
          char* p = out.Room(face_bytes_max);
          p = Put(p, head);
          p = Put(p, x[j]);
          p = Put(p, kAfterX1);
          p = Put(p, y_north);
          p = Put(p, kAfterY1);
          p = Put(p, current->z(j));
          p = Put(p, kAfterZ1);
          p = Put(p, x[j + 1]);
          p = Put(p, kAfterX2);
          p = Put(p, y_north);
          p = Put(p, kAfterY2);
          p = Put(p, current->z(j + 1));
          p = Put(p, kAfterZ2);
          p = Put(p, x[j + 1]);
          p = Put(p, kAfterX3);
          p = Put(p, y_south);
          p = Put(p, kAfterY3);
          p = Put(p, next->z(j + 1));
          p = Put(p, kAfterZ3);
          p = Put(p, x[j]);
          p = Put(p, kAfterX4);
          p = Put(p, y_south);
          p = Put(p, kAfterY4);
          p = Put(p, next->z(j));
          out.Commit(p);
          ++faces_written;
          host.PumpOneMessage();
        }
      }
      // Also after an aborted strip: the pair has consumed its lines.
      host.DeltaProgressPos(columns * s);
      running_y = running_y + P;
      if (++pairs_written == 1 && pairs > 1) run.EstimateSize(1, pairs);
    }
  }
  const long long faces = pairs * (points - 1);
  if (faces_written == faces) run.MarkComplete();
  ExportResult result = run.Finish();
  result.written = faces_written;
  result.expected = faces;
  return result;
}

}  // namespace tolven
