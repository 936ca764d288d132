#include "mesh/gltf/glb_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/gltf/glb_text.h"
#include "mesh/row_pipeline.h"
#include "platform/text_vectors.h"
#include "platform/thread_scratch.h"
#include "platform/vector_loops.h"

namespace tolven::mesh {
namespace {

using glb_text::JsonString;
using glb_text::kBinChunk;
using glb_text::kJsonChunk;
using glb_text::kMagic;
using glb_text::Number;
constexpr std::uint64_t kVertexBytes = 24;  // position and normal, three floats each
// Indices the writing thread makes at a time (see WriteGlb), in a chunk that stays in its cache.
constexpr std::size_t kIndexBandBytes = 256 << 10;
// Up to this many bytes of indices of a grid without holes go first (see WriteGlb): a 5 x 5
// grid's; tests set another limit.
constexpr std::uint64_t kMadeFirstUpTo = std::uint64_t{24} << 20;
std::atomic<std::uint64_t> made_first_up_to{kMadeFirstUpTo};

std::string Float(double value) { return Number(static_cast<float>(value), "%.9g"); }

// A JSON array of three floats, as the accessor's bounds are written.
std::string Vector(double x, double y, double z) {
  std::string text = "[";
  text.append(Float(x)).append(",").append(Float(y)).append(",").append(Float(z)).append("]");
  return text;
}

// The POSITION accessor's bounds as the JSON carries them, in glTF's axes (x east, y up,
// z = -north), padded with spaces to kBoundsWidth: the header is as long whether its bounds are
// written with it or over it once the rows have given them (the longest float takes 15
// characters). A height bound of -0 reads 0 whichever way it was found.
constexpr std::size_t kBoundsWidth = 2 * (6 + 4 + 3 * 15) + 1;
std::string BoundsText(const TerrainSurvey& survey) {
  std::string text = "\"min\":" + Vector(survey.min[0], survey.min[2] + 0.0, -survey.max[1]) +
                     ",\"max\":" + Vector(survey.max[0], survey.max[2] + 0.0, -survey.min[1]);
  text.resize(kBoundsWidth, ' ');
  return text;
}

std::string Extras(const Placement& placement) {
  return "{\"crs\":" + JsonString("EPSG:" + std::to_string(placement.epsg_code)) +
         ",\"crs_name\":" + JsonString(placement.crs_name) + ",\"origin\":[" +
         Number(placement.origin.east, "%.3f") + "," + Number(placement.origin.north, "%.3f") +
         "],\"axes\":\"x east, y up, z south; metres from the origin\",\"transformation\":" +
         JsonString(placement.operation_name) +
         ",\"placement\":" + JsonString(PlacementText(placement)) + "}";
}

// The vertex normal from the neighbouring points that have heights (central differences where
// both sides have one), in glTF axes.
void Normal(const MeshRow& north, const MeshRow& row, const MeshRow& south, int c, int width,
            float* out) {
  const auto i = static_cast<std::size_t>(c);
  if (c > 0 && c + 1 < width && north.number >= 0 && south.number >= 0 && row.valid[i - 1] &&
      row.valid[i + 1] && north.valid[i] && south.valid[i]) {
    // Inside the grid with every neighbour: central differences, the usual case.
    const double ux = row.x[i + 1] - row.x[i - 1], uy = row.y[i + 1] - row.y[i - 1];
    const double uz = row.z[i + 1] - row.z[i - 1];
    const double vx = north.x[i] - south.x[i], vy = north.y[i] - south.y[i];
    const double vz = north.z[i] - south.z[i];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double scale = 1.0 / std::sqrt(nx * nx + ny * ny + nz * nz);
    out[0] = static_cast<float>(nx * scale);
    out[1] = static_cast<float>(nz * scale);
    out[2] = static_cast<float>(-ny * scale);
    return;
  }
  auto pick = [](const MeshRow& r, std::size_t k, double* p) {
    if (r.number < 0 || !r.valid[k]) return false;
    p[0] = r.x[k];
    p[1] = r.y[k];
    p[2] = r.z[k];
    return true;
  };
  double here[3] = {row.x[i], row.y[i], row.z[i]};
  double west[3], east[3], n[3], s[3];
  if (c == 0 || !pick(row, i - 1, west)) std::copy(here, here + 3, west);
  if (c + 1 == width || !pick(row, i + 1, east)) std::copy(here, here + 3, east);
  if (!pick(north, i, n)) std::copy(here, here + 3, n);
  if (!pick(south, i, s)) std::copy(here, here + 3, s);
  const double u[3] = {east[0] - west[0], east[1] - west[1], east[2] - west[2]};
  const double v[3] = {n[0] - s[0], n[1] - s[1], n[2] - s[2]};
  double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                     u[0] * v[1] - u[1] * v[0]};
  const double length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
  if (length > 0) {
    for (double& value : cross) value /= length;
  } else {
    cross[0] = cross[1] = 0;
    cross[2] = 1;
  }
  out[0] = static_cast<float>(cross[0]);
  out[1] = static_cast<float>(cross[2]);
  out[2] = static_cast<float>(-cross[1]);
}

// The normals of a row's interior points (columns 1 .. width - 2) by central differences, the
// values Normal gives where every neighbour has a height, as x, y and z rows of floats in glTF
// axes. Computed for every interior column whether or not its neighbours have heights (the
// caller uses a column's values only where they do), so that the loop has no branches and the
// compiler can do two columns at a time (four with AVX2): every operation is the one Normal
// does, in the same order, so the floats are the same.
[[gnu::always_inline]] inline void PutInteriorNormals(
    const double* __restrict rx, const double* __restrict ry, const double* __restrict rz,
    const double* __restrict nx_, const double* __restrict ny_, const double* __restrict nz_,
    const double* __restrict sx, const double* __restrict sy, const double* __restrict sz,
    std::size_t width, float* __restrict ox, float* __restrict oy, float* __restrict oz) {
  for (std::size_t i = 1; i + 1 < width; ++i) {
    const double ux = rx[i + 1] - rx[i - 1], uy = ry[i + 1] - ry[i - 1];
    const double uz = rz[i + 1] - rz[i - 1];
    const double vx = nx_[i] - sx[i], vy = ny_[i] - sy[i];
    const double vz = nz_[i] - sz[i];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double scale = 1.0 / std::sqrt(nx * nx + ny * ny + nz * nz);
    ox[i] = static_cast<float>(nx * scale);
    oy[i] = static_cast<float>(nz * scale);
    oz[i] = static_cast<float>(-ny * scale);
  }
}

// A row's interior normals (PutInteriorNormals), in rows a thread keeps for the next row.
struct InteriorNormals {
  std::vector<float> x, y, z;

  void Build(const MeshRow& north, const MeshRow& row, const MeshRow& south, std::size_t width) {
    x.resize(width);
    y.resize(width);
    z.resize(width);
    platform::RunVectorLoop<PutInteriorNormals>(
        row.x.data(), row.y.data(), row.z.data(), north.x.data(), north.y.data(), north.z.data(),
        south.x.data(), south.y.data(), south.z.data(), width, x.data(), y.data(), z.data());
  }
};

// One float into the output at p (the output's bytes have no alignment).
inline void PutFloat(char* p, float value) { std::memcpy(p, &value, sizeof value); }

// Point i's position into the output at p, in glTF's axes (x east, y up, z = -north).
inline void PutPosition(char* p, const double* x, const double* y, const double* z, std::size_t i) {
  PutFloat(p, static_cast<float>(x[i]));
  PutFloat(p + 4, static_cast<float>(z[i]));
  PutFloat(p + 8, static_cast<float>(-y[i]));
}

// Whether none of flags[0 .. count - 1] is 0.
inline bool AllSet(const std::uint8_t* flags, std::size_t count) {
  return std::memchr(flags, 0, count) == nullptr;
}

// The vertices of points 1 .. width - 2 of a row whose every point is a vertex with interior
// normals, into out (vertex i at 24 i).
[[gnu::noinline]] void PutInteriorVertices(const double* __restrict x, const double* __restrict y,
                                           const double* __restrict z,
                                           const float* __restrict normal_x,
                                           const float* __restrict normal_y,
                                           const float* __restrict normal_z, std::size_t width,
                                           char* __restrict out) {
  // Two vertices a time where the processor takes vector code (platform::PutVertexPairs); its
  // conversions and sign are those of PutPosition, so the bytes are the same.
  std::size_t i = platform::PutVertexPairs(x, y, z, normal_x, normal_y, normal_z, 1, width,
                                           reinterpret_cast<float*>(out));
  for (; i + 1 < width; ++i) {
    char* p = out + kVertexBytes * i;
    PutPosition(p, x, y, z, i);
    PutFloat(p + 12, normal_x[i]);
    PutFloat(p + 16, normal_y[i]);
    PutFloat(p + 20, normal_z[i]);
  }
}

// One row's vertices: position and normal, six floats each, for every point a face uses. Each
// float is stored straight into the chunk: gathered first in a small array on the stack, the
// six were read back as wider loads before their stores had left the store buffer (a stall of
// a dozen cycles a vertex, half the time of the whole row).
void FormatVertices(const MeshRow& north, const MeshRow& row, const MeshRow& south, int width,
                    Chunk& chunk) {
  const auto w = static_cast<std::size_t>(width);
  const bool both = north.number >= 0 && south.number >= 0 && w > 2;
  thread_local InteriorNormals* interior_slot = nullptr;
  InteriorNormals& interior = platform::ThreadScratch(interior_slot);
  if (both) interior.Build(north, row, south, w);
  char* p = chunk.Room(kVertexBytes * w);
  // Read through pointers of their own: the compiler cannot tell the chunk's bytes from the
  // rows' vectors, and would load every pointer again after each store.
  const double* x = row.x.data();
  const double* y = row.y.data();
  const double* z = row.z.data();
  const std::uint8_t* used = row.used.data();
  const std::uint8_t* valid = row.valid.data();
  const std::uint8_t* north_valid = north.valid.data();
  const std::uint8_t* south_valid = south.valid.data();
  const float* normal_x = interior.x.data();
  const float* normal_y = interior.y.data();
  const float* normal_z = interior.z.data();
  if (both && AllSet(used, w) && AllSet(valid, w) && AllSet(north_valid, w) &&
      AllSet(south_valid, w)) {
    // Every point a vertex with every neighbour, the usual case: the interior ones without a
    // test, the two at the ends of the row as below.
    for (const std::size_t i : {std::size_t{0}, w - 1}) {
      char* at = p + kVertexBytes * i;
      PutPosition(at, x, y, z, i);
      float normal[3];
      Normal(north, row, south, static_cast<int>(i), width, normal);
      std::memcpy(at + 12, normal, sizeof normal);
    }
    PutInteriorVertices(x, y, z, normal_x, normal_y, normal_z, w, p);
    chunk.Commit(p + kVertexBytes * w);
    return;
  }
  for (std::size_t i = 0; i < w; ++i) {
    if (!used[i]) continue;
    PutPosition(p, x, y, z, i);
    if (both && i > 0 && i + 1 < w &&
        (valid[i - 1] & valid[i + 1] & north_valid[i] & south_valid[i]) != 0) {
      PutFloat(p + 12, normal_x[i]);
      PutFloat(p + 16, normal_y[i]);
      PutFloat(p + 20, normal_z[i]);
    } else {
      float normal[3];
      Normal(north, row, south, static_cast<int>(i), width, normal);
      std::memcpy(p + 12, normal, sizeof normal);
    }
    p += kVertexBytes;
  }
  chunk.Commit(p);
}

// from[0 .. count - 1] plus add, into out (the output's bytes, unaligned): four at a time (eight
// with AVX2), stored straight into the output (through a block on the stack they were copied
// twice).
[[gnu::always_inline]] inline void AddToIndices(const std::uint32_t* __restrict from,
                                                std::size_t count, std::uint32_t add,
                                                char* __restrict out) {
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t value = from[j] + add;
    std::memcpy(out + 4 * j, &value, sizeof value);
  }
}

// The indices of cell rows first .. end - 1 of a grid without holes, width w: vertex (r, c) is
// r * w + c. Each row's are those of the row north of it plus w.
void FormatGridIndices(std::uint32_t w, std::uint32_t first, std::uint32_t end, Chunk& chunk) {
  const std::size_t count = std::size_t{6} * (w - 1);
  // Cell row 1's: south-west, south-east, north-east; south-west, north-east, north-west, each
  // cell's six one more than those of the cell west of it.
  thread_local std::vector<std::uint32_t>* pattern_slot = nullptr;
  std::vector<std::uint32_t>& pattern = platform::ThreadScratch(pattern_slot);
  if (pattern.size() != count || (count > 0 && pattern[0] != w)) {
    pattern.resize(count);
    for (std::uint32_t c = 0; c + 1 < w; ++c) {
      const std::uint32_t sw = w + c, nw = c;
      const std::uint32_t cell[6] = {sw, sw + 1, nw + 1, sw, nw + 1, nw};
      std::copy(cell, cell + 6, pattern.begin() + std::ptrdiff_t{6} * c);
    }
  }
  const std::uint32_t* from = pattern.data();
  for (std::uint32_t r = first; r < end; ++r) {
    char* out = chunk.Room(4 * count);
    platform::RunVectorLoop<AddToIndices>(from, count, (r - 1) * w, out);
    chunk.Commit(out + 4 * count);
  }
}

// What one row adds to the survey of a grid with holes.
struct RowSurvey {
  std::uint64_t vertices = 0;
  std::uint64_t faces = 0;  // the cells between the row and the one north of it
  double min[3] = {0, 0, 0};
  double max[3] = {0, 0, 0};
  std::uint8_t any = 0;          // the row has a vertex (min and max are its bounds)
  std::uint8_t every_valid = 1;  // every point of the row has a height
};

// Takes the rows' surveys as records in row order (as the row pipeline writes its chunks) and
// adds them up as TerrainRows::Survey does point by point: the bounds keep the first of equal
// values, since each row's keep its first and rows later in the grid only replace them where
// they are beyond them.
class SurveySink final : public OutputSink {
 public:
  bool Write(const char* data, std::size_t size) override {
    carry_.append(data, size);
    std::size_t at = 0;
    for (; at + sizeof(RowSurvey) <= carry_.size(); at += sizeof(RowSurvey)) {
      RowSurvey row;
      std::memcpy(&row, carry_.data() + at, sizeof row);
      Add(row);
    }
    carry_.erase(0, at);
    return true;
  }
  UserMessage Failure() const override { return {}; }
  const TerrainSurvey& survey() const { return survey_; }

 private:
  void Add(const RowSurvey& row) {
    survey_.vertices += row.vertices;
    survey_.faces += row.faces;
    if (row.every_valid == 0) survey_.every_point_valid = false;
    if (row.any == 0) return;
    for (int k = 0; k < 3; ++k) {
      if (!any_ || row.min[k] < survey_.min[k]) survey_.min[k] = row.min[k];
      if (!any_ || row.max[k] > survey_.max[k]) survey_.max[k] = row.max[k];
    }
    any_ = true;
  }

  TerrainSurvey survey_;
  bool any_ = false;
  std::string carry_;  // a record cut by the end of a write
};

// The survey of a grid with holes (counts and bounds of its vertices), its rows parsed, placed
// and surveyed on the row pipeline's workers instead of one after another on this thread: a
// third of a 4 x 4 export with holes before.
bool SurveyWithHoles(TerrainRows& rows, TerrainSurvey* survey) {
  SurveySink sink;
  {
    OutputStream records(sink);
    const int width = rows.columns();
    // Blocks and workers sized as for the vertices, whose work this is much like.
    RowPipeline pipeline(
        records, rows, static_cast<int>(kVertexBytes),
        [width](const MeshRow& north, const MeshRow& row, const MeshRow&, Chunk& chunk,
                RowScratch&) {
          RowSurvey result;
          for (int c = 0; c < width; ++c) {
            const auto i = static_cast<std::size_t>(c);
            if (!row.valid[i]) result.every_valid = 0;
            if (c + 1 < width && FaceBetween(north, row, c)) ++result.faces;
            if (!row.used[i]) continue;
            const double p[3] = {row.x[i], row.y[i], row.z[i]};
            for (int k = 0; k < 3; ++k) {
              if (!result.any || p[k] < result.min[k]) result.min[k] = p[k];
              if (!result.any || p[k] > result.max[k]) result.max[k] = p[k];
            }
            result.any = 1;
            ++result.vertices;
          }
          char* p = chunk.Room(sizeof result);
          std::memcpy(p, &result, sizeof result);
          chunk.Commit(p + sizeof result);
        },
        RowPipeline::South::kNeeded, {}, RowFlags::kUsed);
    pipeline.AddAll(RowPipeline::Then::kEnd);
    pipeline.End();
    records.Close();
  }
  if (rows.aborted() || !rows.failure().empty()) return false;
  *survey = sink.survey();
  return rows.Restart();
}

}  // namespace

void SetGlbIndicesFirstUpTo(std::uint64_t bytes) { made_first_up_to.store(bytes); }

MeshResult WriteGlb(OutputSink& sink, TerrainRows& rows, const Placement& placement) {
  OutputStream out(sink);
  TerrainSurvey survey;
  // Where every point is a vertex the counts follow from the grid's size and the plane bounds
  // from its boundary; a file then takes the height bounds over its header once the rows have
  // given them, instead of a pass that reads every tile before the first byte. With holes the
  // survey reads every row: on workers where the grid is large enough for them.
  const bool bounds_after = out.can_rewrite() && rows.CanSurveyPlane();
  bool surveyed = false;
  if (bounds_after) {
    surveyed = rows.SurveyPlane(&survey);
  } else if (rows.EveryPointValid() ||
             !RowPipeline::OnWorkers(rows, static_cast<int>(kVertexBytes))) {
    surveyed = rows.Survey(&survey);
  } else {
    surveyed = SurveyWithHoles(rows, &survey);
  }
  if (!surveyed) return rows.Result(out);
  if (survey.faces == 0) return {MeshStatus::kRefused, {kNothingToWrite, {}, {}}};
  if (survey.vertices > 0xffffffffu || survey.faces * 6 > 0x3fffffffu) {
    return {MeshStatus::kRefused, {"the grid is too large for one glTF buffer", {}, {}}};
  }
  const std::uint64_t vertex_bytes = survey.vertices * kVertexBytes;
  const std::uint64_t index_count = survey.faces * 6;
  const std::uint64_t index_bytes = index_count * 4;
  const std::uint64_t bin_bytes = vertex_bytes + index_bytes;  // a multiple of 4 already

  // Without holes the indices follow from the grid's size. Up to kMadeFirstUpTo of them they go
  // first in the buffer, made by the thread that writes them while the vertices' rows are still
  // being read and formatted: the file spends the wait for the first vertices writing indices.
  // Past that the writes are what a large export waits for where processors are to spare, and
  // making the indices as well would keep them waiting longer: the workers make them after the
  // vertices. The layout follows from the grid alone, so that an
  // export is the same file on every machine. With holes the vertices' numbers come first, the
  // indices after them.
  const bool indices_first =
      survey.every_point_valid && index_bytes <= made_first_up_to.load(std::memory_order_relaxed);
  const std::uint64_t vertex_at = indices_first ? index_bytes : 0;
  const std::uint64_t index_at = indices_first ? 0 : vertex_bytes;
  const std::string extras = Extras(placement);
  std::string json = glb_text::JsonUpToBufferViews(extras, bin_bytes) +
                     "{\"buffer\":0,\"byteOffset\":" + std::to_string(vertex_at) +
                     ",\"byteLength\":" + std::to_string(vertex_bytes) +
                     ",\"byteStride\":24,\"target\":34962},{\"buffer\":0,\"byteOffset\":" +
                     std::to_string(index_at) + ",\"byteLength\":" + std::to_string(index_bytes) +
                     ",\"target\":34963}],\"accessors\":[{\"bufferView\":0,\"byteOffset\":0,"
                     "\"componentType\":5126,\"count\":" +
                     std::to_string(survey.vertices) + ",\"type\":\"VEC3\",";
  const std::size_t bounds_at = json.size();
  json += BoundsText(survey) +
          "},{\"bufferView\":0,"
          "\"byteOffset\":12,\"componentType\":5126,\"count\":" +
          std::to_string(survey.vertices) +
          ",\"type\":\"VEC3\"},{\"bufferView\":1,\"byteOffset\":0,\"componentType\":5125,"
          "\"count\":" +
          std::to_string(index_count) + ",\"type\":\"SCALAR\"}]}";
  while (json.size() % 4 != 0) json += ' ';  // chunks are padded to 4 bytes, JSON with spaces

  const std::uint64_t total = 12 + 8 + json.size() + 8 + bin_bytes;
  if (total > 0xffffffffu) {
    return {MeshStatus::kRefused, {"the grid is too large for a .glb file (4 GiB)", {}, {}}};
  }
  out.ExpectSize(total);  // the file reserves its blocks for all of it at once
  out.AppendValue(kMagic);
  out.AppendValue(std::uint32_t{2});
  out.AppendValue(static_cast<std::uint32_t>(total));
  out.AppendValue(static_cast<std::uint32_t>(json.size()));
  out.AppendValue(kJsonChunk);
  out.Append(json);
  out.AppendValue(static_cast<std::uint32_t>(bin_bytes));
  out.AppendValue(kBinChunk);
  HeightSpans spans(bounds_after ? rows.rows() : 0);

  const int width = rows.columns();
  const int height = rows.rows();
  // Second pass: the vertices, formatted on worker threads while this one reads the next rows
  // (after the indices where they go first: the pipeline tells the output first which thread
  // writes, the calling one for a small grid).
  bool vertices_done = false;
  {
    RowPipeline pipeline(
        out, rows, kVertexBytes,
        [width, &spans](const MeshRow& north, const MeshRow& row, const MeshRow& south,
                        Chunk& chunk, RowScratch&) {
          FormatVertices(north, row, south, width, chunk);
          spans.Record(row);
        },
        RowPipeline::South::kNeeded, {}, RowFlags::kUsed);
    // The triangles of a grid without holes, anticlockwise seen from above: vertex (r, c) is
    // r * width + c and every cell a face, made in bands of rows. Made first by the thread that
    // writes them, in bands of kIndexBandBytes that stay in its cache (on the calling thread, in
    // the chunks its rows go in); made after the vertices by the workers, in their blocks.
    const bool on_workers = RowPipeline::OnWorkers(rows, static_cast<int>(kVertexBytes));
    const auto add_indices = [&](std::size_t band_bytes, auto add) {
      const auto w = static_cast<std::uint32_t>(width);
      const auto cell_rows = static_cast<std::uint32_t>(height - 1);
      const std::size_t row_bytes = std::size_t{24} * std::max<std::uint32_t>(1, w - 1);
      const auto band =
          static_cast<std::uint32_t>(std::max<std::size_t>(1, band_bytes / row_bytes));
      add((cell_rows + band - 1) / band, row_bytes * band,
          [w, band, cell_rows](std::uint64_t piece, Chunk& chunk) {
            const auto first = static_cast<std::uint32_t>(piece) * band + 1;
            const std::uint32_t end = std::min(first + band, cell_rows + 1);
            FormatGridIndices(w, first, end, chunk);
          });
    };
    const double index_output = static_cast<double>(index_bytes);
    if (indices_first) {
      add_indices(on_workers ? kIndexBandBytes : pipeline.PieceBytes(index_output),
                  [&out](std::uint64_t count, std::size_t bytes, OutputStream::MakePiece make) {
                    out.AppendMade(count, bytes, std::move(make));
                  });
    }
    const bool indices_after = survey.every_point_valid && !indices_first;
    pipeline.AddAll(indices_after ? RowPipeline::Then::kMore : RowPipeline::Then::kEnd);
    vertices_done = !out.failed() && rows.failure().empty() && !rows.aborted();
    if (vertices_done && indices_after) {
      add_indices(
          pipeline.PieceBytes(index_output),
          [&pipeline](std::uint64_t count, std::size_t bytes, OutputStream::MakePiece make) {
            pipeline.AddPieces(count, bytes, std::move(make), RowPipeline::Then::kEnd);
          });
    }
    if (vertices_done && survey.every_point_valid && !out.failed()) rows.MarkComplete();
  }
  if (vertices_done && !survey.every_point_valid && rows.Restart()) {
    // With holes the vertex numbers come from a third pass; the workers write the indices.
    RowPipeline pipeline(out, rows, 24,
                         [width](const MeshRow& north, const MeshRow& row, const MeshRow&,
                                 Chunk& chunk, RowScratch&) {
                           if (north.number < 0) return;
                           const std::uint32_t* south_index = row.index.data();
                           const std::uint32_t* north_index = north.index.data();
                           constexpr std::size_t kCellBytes = 6 * sizeof(std::uint32_t);
                           PutFaceCells(north, row, static_cast<std::size_t>(std::max(0, width)),
                                        64, kCellBytes, chunk, [&](char* p, std::size_t i) {
                                          const std::uint32_t index[6] = {
                                              south_index[i],     south_index[i + 1],
                                              north_index[i + 1], south_index[i],
                                              north_index[i + 1], north_index[i]};
                                          std::memcpy(p, index, sizeof index);
                                          return p + sizeof index;
                                        });
                         });
    pipeline.AddAll(RowPipeline::Then::kEnd);
    rows.MarkCompleteIfWhole(out);
  }
  TerrainRows::Closing closing{.mark_complete = false};
  if (bounds_after && vertices_done) {
    // The bounds, known only now, over the header's.
    closing.patches = [&] {
      spans.Bounds(&survey.min[2], &survey.max[2]);
      return std::vector<OutputPatch>{{12 + 8 + bounds_at, BoundsText(survey)}};
    };
  }
  return rows.Finish(out, closing);
}

}  // namespace tolven::mesh
