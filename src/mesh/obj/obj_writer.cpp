#include "mesh/obj/obj_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mesh/number_text.h"
#include "mesh/row_pipeline.h"

namespace tolven::mesh {
namespace {

// " N" for each used vertex of a row, N its number counted from 1 as OBJ counts, in fixed slots.
class IndexTexts {
 public:
  static constexpr std::size_t kSlot = 24;

  void Build(const MeshRow& row) {
    slots_.resize(row.used.size() * kSlot);
    lengths_.resize(row.used.size());
    for (std::size_t c = 0; c < row.used.size(); ++c) {
      if (!row.used[c]) continue;
      char* slot = slots_.data() + c * kSlot;
      slot[0] = ' ';
      lengths_[c] = static_cast<std::uint8_t>(PutUnsigned(slot + 1, row.index[c] + 1ull) - slot);
    }
  }
  // Copies the whole slot (the output has room for it) and advances by the text's length.
  char* Put(char* p, std::size_t c) const {
    std::memcpy(p, slots_.data() + c * kSlot, kSlot);
    return p + lengths_[c];
  }

 private:
  std::vector<char> slots_;
  std::vector<std::uint8_t> lengths_;
};

}  // namespace

MeshResult WriteObj(OutputSink& sink, TerrainRows& rows, const Placement& placement) {
  MeshOutput out(sink);
  char origin[160];
  std::snprintf(origin, sizeof origin,
                "# origin %.3f %.3f (add to x and y for EPSG:%d coordinates)\n",
                placement.origin.east, placement.origin.north, placement.epsg_code);
  out.Append("# tolven-convert terrain: x east, y north, z up, metres\n# " +
             PlacementText(placement) + "\n" + origin + "o terrain\n");
  const int width = rows.columns();
  // Rows are parsed, placed and formatted on worker threads; this one reads the next rows.
  RowPipeline pipeline(out, rows, 80,
                       [width, run = RowTextPair<IndexTexts>::NewRun()](
                           const MeshRow& north, const MeshRow& row, const MeshRow&, Chunk& chunk) {
                         for (int c = 0; c < width; ++c) {
                           const auto i = static_cast<std::size_t>(c);
                           if (!row.used[i]) continue;
                           char* p = chunk.Room(96);
                           *p++ = 'v';
                           *p++ = ' ';
                           p = PutMillimetres(p, row.x[i]);
                           *p++ = ' ';
                           p = PutMillimetres(p, row.y[i]);
                           *p++ = ' ';
                           p = PutMillimetres(p, row.z[i]);
                           *p++ = '\n';
                           chunk.Commit(p);
                         }
                         if (north.number < 0) return;
                         // The index texts of both rows' vertices, each formatted once for the
                         // faces that share it (a vertex is a corner of up to six triangles).
                         const auto [north_texts, texts] =
                             RowTextPair<IndexTexts>::Of(run, north, row);
                         for (int c = 0; c + 1 < width; ++c) {
                           if (!FaceBetween(north, row, c)) continue;
                           const auto i = static_cast<std::size_t>(c);
                           // South-west, south-east, north-east; then south-west, north-east,
                           // north-west.
                           char* p = chunk.Room(4 * 2 + 6 * IndexTexts::kSlot);
                           p[0] = 'f';
                           p = texts.Put(p + 1, i);
                           p = texts.Put(p, i + 1);
                           p = north_texts.Put(p, i + 1);
                           p[0] = '\n';
                           p[1] = 'f';
                           p = texts.Put(p + 2, i);
                           p = north_texts.Put(p, i + 1);
                           p = north_texts.Put(p, i);
                           *p++ = '\n';
                           chunk.Commit(p);
                         }
                       });
  pipeline.AddAll();
  pipeline.End();
  rows.MarkCompleteIfWhole(out);
  out.Flush();
  return rows.Result(out);
}

}  // namespace tolven::mesh
