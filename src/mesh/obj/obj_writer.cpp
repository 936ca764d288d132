#include "mesh/obj/obj_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mesh/row_pipeline.h"
#include "output/number_text.h"
#include "platform/text_vectors.h"

namespace tolven::mesh {
namespace {

// " N" for each used vertex of a row, N its number counted from 1 as OBJ counts, in fixed slots
// of 16 bytes: a space and at most ten digits (a vertex's index fits 32 bits), each slot copied
// whole into the output by one 16-byte store.
class IndexTexts {
 public:
  static constexpr std::size_t kSlot = 16;
  static_assert(1 + 10 <= kSlot, "a space and the digits of 2^32");

  void Build(const MeshRow& row) {
    const std::size_t n = row.used.size();
    slots_.resize(n * kSlot);
    lengths_.resize(n);
    // Through local pointers: the compiler cannot tell that the bytes written do not change the
    // vectors' own pointers, and would load them again after every store.
    char* slots = slots_.data();
    std::uint8_t* lengths = lengths_.data();
    const std::uint8_t* used = row.used.data();
    const std::uint32_t* index = row.index.data();
    // Used points are numbered in turn, so a number is mostly the one before plus one: its text
    // is that one's counted up a digit, and formatted anew only after a gap.
    alignas(16) char text[kSlot] = {' '};
    std::size_t length = 0;
    std::uint64_t last = 0;
    // Counts the text up in place, carrying into the digits before; all nines take a digit more.
    const auto count_up = [&text, &length] {
      char* digit = text + length - 1;
      while (*digit == '9') *digit-- = '0';
      if (*digit == ' ') {  // all nines: one digit more, "1" and the zeros
        text[1] = '1';
        text[length++] = '0';
      } else {
        ++*digit;
      }
    };
    // The text is kept in a register and its last digit counted up there, where no digit
    // carries (nine numbers in ten).
    platform::Bytes16 current = platform::Bytes16::Load(text);
    const auto next = [&] {
      if (current.CountUpDigit(length - 1)) return;
      current.Store(text);
      count_up();
      current = platform::Bytes16::Load(text);
    };
    const auto format = [&](std::uint64_t number) {
      current.Store(text);
      length = static_cast<std::size_t>(PutUnsigned(text + 1, number) - text);
      current = platform::Bytes16::Load(text);
    };
    const auto put_slot = [&](char* slot) { current.Store(slot); };
    for (std::size_t c = 0; c < n; ++c) {
      if (!used[c]) continue;
      const std::uint64_t number = index[c] + 1ull;
      if (length > 0 && number == last + 1) {
        next();
      } else {
        format(number);
      }
      last = number;
      put_slot(slots + c * kSlot);
      lengths[c] = static_cast<std::uint8_t>(length);
    }
  }
  const char* slots() const { return slots_.data(); }
  const std::uint8_t* lengths() const { return lengths_.data(); }

 private:
  std::vector<char> slots_;
  std::vector<std::uint8_t> lengths_;
};

// The most a vertex line takes ("v", three numbers of at most 25 bytes, their spaces and the line
// end), and a cell's two face lines (each slot copied whole).
constexpr std::size_t kVertexRoom = 96;
constexpr std::size_t kCellRoom = 4 * 2 + 6 * IndexTexts::kSlot;
// Points (or cells) a row takes room for at a time: few checks of the room left, and no more
// room asked for than a chunk keeps to spare (asking for more would grow it, a copy into fresh
// memory).
constexpr std::size_t kStrip = 64;

// The vertex lines of a row's used points, then (with a row north of it) the face lines of the
// cells between the two. Room is taken for a strip of points at a time, and the rows' arrays are
// read through local pointers: the bytes written are chars, which the compiler must assume may
// change anything, so it would otherwise load every array's address (and the chunk's) again after
// each store (a fifth of the formatting time).
void FormatRow(std::size_t width, const MeshRow& north, const MeshRow& row, Chunk& chunk,
               RowScratch& scratch) {
  {
    const double* x = row.x.data();
    const double* y = row.y.data();
    const double* z = row.z.data();
    const std::uint8_t* used = row.used.data();
    for (std::size_t start = 0; start < width; start += kStrip) {
      const std::size_t end = std::min(width, start + kStrip);
      char* p = chunk.Room((end - start) * kVertexRoom);
      for (std::size_t i = start; i < end; ++i) {
        if (!used[i]) continue;
        p[0] = 'v';
        p[1] = ' ';
        p = PutMillimetres(p + 2, x[i]);
        *p++ = ' ';
        p = PutMillimetres(p, y[i]);
        *p++ = ' ';
        p = PutMillimetres(p, z[i]);
        *p++ = '\n';
      }
      chunk.Commit(p);
    }
  }
  if (north.number < 0 || width < 2) return;
  // The index texts of both rows' vertices, each formatted once for the faces that share it (a
  // vertex is a corner of up to six triangles).
  const auto [north_texts, texts] = scratch.Get<RowTextPair<IndexTexts>>().Of(north, row);
  constexpr std::size_t kSlot = IndexTexts::kSlot;
  const char* south_slots = texts.slots();
  const std::uint8_t* south_lengths = texts.lengths();
  const char* north_slots = north_texts.slots();
  const std::uint8_t* north_lengths = north_texts.lengths();
  // Copies the whole slot (the output has room for it) and advances by the text's length.
  auto put = [](char* p, const char* slots, const std::uint8_t* lengths, std::size_t c) {
    std::memcpy(p, slots + c * kSlot, kSlot);
    return p + lengths[c];
  };
  PutFaceCells(north, row, width, kStrip, kCellRoom, chunk, [&](char* p, std::size_t i) {
    // South-west, south-east, north-east; then south-west, north-east, north-west.
    p[0] = 'f';
    p = put(p + 1, south_slots, south_lengths, i);
    p = put(p, south_slots, south_lengths, i + 1);
    p = put(p, north_slots, north_lengths, i + 1);
    p[0] = '\n';
    p[1] = 'f';
    p = put(p + 2, south_slots, south_lengths, i);
    p = put(p, north_slots, north_lengths, i + 1);
    p = put(p, north_slots, north_lengths, i);
    *p++ = '\n';
    return p;
  });
}

}  // namespace

MeshResult WriteObj(OutputSink& sink, TerrainRows& rows, const Placement& placement) {
  // A grid of one row or column has no cell at all: refused before anything is written.
  if (rows.rows() < 2 || rows.columns() < 2) {
    return {MeshStatus::kRefused, {kNothingToWrite, {}, {}}};
  }
  OutputStream out(sink);
  char origin[160];
  std::snprintf(origin, sizeof origin,
                "# origin %.3f %.3f (add to x and y for EPSG:%d coordinates)\n",
                placement.origin.east, placement.origin.north, placement.epsg_code);
  out.Append("# tolven-convert terrain: x east, y north, z up, metres\n# " +
             PlacementText(placement) + "\n" + origin + "o terrain\n");
  // Rows are parsed, placed and formatted on worker threads; this one reads the next rows.
  RowPipeline pipeline(out, rows, 80,
                       [width = static_cast<std::size_t>(std::max(0, rows.columns()))](
                           const MeshRow& north, const MeshRow& row, const MeshRow&, Chunk& chunk,
                           RowScratch& scratch) { FormatRow(width, north, row, chunk, scratch); });
  pipeline.AddAll(RowPipeline::Then::kEnd);
  pipeline.End();
  MeshResult result = rows.Finish(out, {});
  // OBJ counts nothing ahead, so a grid with holes learns only at its end that no cell was a
  // face (every vertex a face uses is numbered as the rows pass).
  if (result.status == MeshStatus::kComplete && !rows.EveryPointValid() &&
      rows.vertices_numbered() == 0) {
    result = {MeshStatus::kRefused, {kNothingToWrite, {}, {}}};
  }
  return result;
}

}  // namespace tolven::mesh
