#include "mesh/dxf/mesh_dxf_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "dxf/dxf_lines.h"
#include "mesh/dxf/dxf_text.h"
#include "mesh/row_pipeline.h"
#include "output/number_text.h"

namespace tolven::mesh {
namespace {

using dxf_text::Group;
using dxf_text::Metres;
using dxf_text::Put;
using dxf_text::PutCorner;

constexpr char kBezierHasHoles[] =
    "--mesh bezier needs every point of the grid (a polygon mesh has no holes): use --mesh "
    "faces or polyface";

// Every line ends with CR LF, as in the program's other DXF files.
// The heights of $EXTMIN and $EXTMAX right-aligned in this many characters (the most
// PutMillimetres writes; readers take a number's leading spaces): the header is as long whether
// they are written with it or over it once the rows have given them.
constexpr std::size_t kHeightBoundWidth = 25;
std::string HeightBound(double metres) {
  const std::string text = Metres(metres);
  return std::string(kHeightBoundWidth - std::min(kHeightBoundWidth, text.size()), ' ') + text;
}

// Where the header's height bounds are, for writing them over it.
struct HeightBoundsAt {
  std::size_t low = 0, high = 0;
};

std::string Header(const Placement& placement, const TerrainSurvey& survey,
                   const std::string& layer, HeightBoundsAt* heights_at) {
  std::string text;
  // A comment group, which readers skip: how the grid was placed.
  text += Group(999, "tolven-convert terrain " + PlacementText(placement));
  text += Group(0, "SECTION") + Group(2, "HEADER");
  text += Group(9, "$ACADVER") + Group(1, "AC1009");
  text += Group(9, "$DWGCODEPAGE") + Group(3, "ANSI_932");
  text += Group(9, "$INSUNITS") + Group(70, "6");  // metres
  // An extent's corner, its height's place noted.
  auto corner = [&text](const double* p, std::size_t* height_at) {
    text += Group(10, Metres(p[0])) + Group(20, Metres(p[1]));
    const std::string height = Group(30, HeightBound(p[2]));
    *height_at = text.size() + height.size() - 2 - kHeightBoundWidth;
    text += height;
  };
  text += Group(9, "$EXTMIN");
  corner(survey.min, &heights_at->low);
  text += Group(9, "$EXTMAX");
  corner(survey.max, &heights_at->high);
  text += dxf_text::TablesToEntities(layer);
  return text;
}

// The rows of one band, copied out of TerrainRows.
struct BandRow {
  std::vector<double> x, y, z;
  std::vector<std::uint8_t> valid;
};

class Band {
 public:
  explicit Band(int columns) : columns_(columns) {}
  void Add(const MeshRow& row) {
    if (size_ == rows_.size()) rows_.emplace_back();
    BandRow& copy = rows_[size_++];
    copy.x = row.x;
    copy.y = row.y;
    copy.z = row.z;
    copy.valid = row.valid;
  }
  // Keeps only the last row (the seam the next band starts with).
  void KeepSeam() {
    if (size_ > 1) std::swap(rows_[0], rows_[size_ - 1]);
    size_ = std::min<std::size_t>(size_, 1);
  }
  int size() const { return static_cast<int>(size_); }
  const BandRow& operator[](int r) const { return rows_[static_cast<std::size_t>(r)]; }
  bool Face(int r, int c) const {
    const BandRow& a = rows_[static_cast<std::size_t>(r)];
    const BandRow& b = rows_[static_cast<std::size_t>(r + 1)];
    const auto i = static_cast<std::size_t>(c);
    return (a.valid[i] & a.valid[i + 1] & b.valid[i] & b.valid[i + 1]) != 0;
  }
  int columns() const { return columns_; }

 private:
  int columns_;
  std::vector<BandRow> rows_;
  std::size_t size_ = 0;
};

// The column ranges [first, last] of the pieces a band is cut into, neighbours sharing a column.
std::vector<std::pair<int, int>> ColumnPieces(int columns, int widest) {
  std::vector<std::pair<int, int>> pieces;
  for (int first = 0; first < columns - 1 || pieces.empty(); first += widest - 1) {
    pieces.emplace_back(first, std::min(columns - 1, first + widest - 1));
    if (pieces.back().second == columns - 1) break;
  }
  return pieces;
}

// The value lines of one row's points (x, y and z, each with its CR LF), formatted once for the
// four faces that share each point.
class RowTexts {
 public:
  static constexpr std::size_t kSlot = 32;  // PutMillimetres writes at most 25 bytes, then CR LF

  void Build(const MeshRow& row) {
    const std::size_t width = row.x.size();
    slots_.resize(width * 3 * kSlot);
    lengths_.resize(width * 3);
    // Through local pointers: the bytes written are chars, which the compiler must assume may
    // change anything, so it would load every array's address again after each store.
    char* slots = slots_.data();
    std::uint8_t* lengths = lengths_.data();
    const double* xs = row.x.data();
    const double* ys = row.y.data();
    const double* zs = row.z.data();
    for (std::size_t c = 0; c < width; ++c) {
      const double values[3] = {xs[c], ys[c], zs[c]};
      for (std::size_t k = 0; k < 3; ++k) {
        char* slot = slots + (3 * c + k) * kSlot;
        char* end = PutMillimetres(slot, values[k]);
        end[0] = '\r';
        end[1] = '\n';
        lengths[3 * c + k] = static_cast<std::uint8_t>(end + 2 - slot);
      }
    }
  }
  const char* slots() const { return slots_.data(); }
  const std::uint8_t* lengths() const { return lengths_.data(); }

 private:
  std::vector<char> slots_;
  std::vector<std::uint8_t> lengths_;
};

// Writes the corner of point c, whose value lines are in slots and lengths (RowTexts), after
// each of the three group-code lines in codes.
inline char* PutCorner(char* p, const char* codes, const char* slots, const std::uint8_t* lengths,
                       std::size_t c) {
  for (std::size_t k = 0; k < 3; ++k) {
    std::memcpy(p, codes + 5 * k, 5);
    p += 5;
    const std::size_t i = 3 * c + k;
    std::memcpy(p, slots + i * RowTexts::kSlot, RowTexts::kSlot);  // whole: the chunk has room
    p += lengths[i];
  }
  return p;
}

// The 3DFACEs of the cells between a row and the row north of it, whose value lines are in
// north_texts and texts, each beginning with head.
void FormatFaces(std::string_view head, std::size_t width, const MeshRow& north, const MeshRow& row,
                 const RowTexts& north_texts, const RowTexts& texts, Chunk& chunk) {
  // Read through local pointers, as in Build.
  const char* head_text = head.data();
  const std::size_t head_size = head.size();
  const char* north_slots = north_texts.slots();
  const std::uint8_t* north_lengths = north_texts.lengths();
  const char* south_slots = texts.slots();
  const std::uint8_t* south_lengths = texts.lengths();
  const std::size_t face_room = head_size + 12 * (5 + RowTexts::kSlot);
  PutFaceCells(north, row, width, 16, face_room, chunk, [&](char* p, std::size_t i) {
    std::memcpy(p, head_text, head_size);
    p += head_size;
    // South-west, south-east, north-east, north-west: anticlockwise seen from above.
    p = PutCorner(p, " 10\r\n 20\r\n 30\r\n", south_slots, south_lengths, i);
    p = PutCorner(p, " 11\r\n 21\r\n 31\r\n", south_slots, south_lengths, i + 1);
    p = PutCorner(p, " 12\r\n 22\r\n 32\r\n", north_slots, north_lengths, i + 1);
    return PutCorner(p, " 13\r\n 23\r\n 33\r\n", north_slots, north_lengths, i);
  });
}

class EntityWriter {
 public:
  EntityWriter(OutputStream& out, const std::string& layer)
      : out_(out), layer_line_(Group(8, layer)) {}

  void Polyline(int flags, int m, int n, bool bezier) {
    std::string text = Group(0, "POLYLINE") + layer_line_ + Group(66, "1") + Group(10, "0.0") +
                       Group(20, "0.0") + Group(30, "0.0") + Group(70, std::to_string(flags)) +
                       Group(71, std::to_string(m)) + Group(72, std::to_string(n));
    if (bezier) text += Group(75, "8");
    out_.Append(text);
  }

  void Vertex(double x, double y, double z, std::string_view flag_line) {
    char* p = out_.Room(layer_line_.size() + 160);
    p = Put(p, "  0\r\nVERTEX\r\n");
    p = Put(p, layer_line_);
    p = PutCorner(p, " 10\r\n 20\r\n 30\r\n", x, y, z);
    p = Put(p, flag_line);
    out_.Commit(p);
  }

  void FaceRecord(const std::uint64_t (&index)[4]) {
    char* p = out_.Room(layer_line_.size() + 200);
    p = Put(p, "  0\r\nVERTEX\r\n");
    p = Put(p, layer_line_);
    p = Put(p, " 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n 70\r\n128\r\n");
    static constexpr std::string_view kCodes[4] = {" 71\r\n", " 72\r\n", " 73\r\n", " 74\r\n"};
    for (int k = 0; k < 4; ++k) {
      p = Put(p, kCodes[k]);
      p = PutUnsigned(p, index[k]);
      p = Put(p, "\r\n");
    }
    out_.Commit(p);
  }

  void Seqend() { out_.Append(Group(0, "SEQEND") + layer_line_); }

 private:
  OutputStream& out_;
  std::string layer_line_;
};

// One polyface per piece of the band: its vertices (the corners of its faces), then its faces.
void WritePolyfaces(EntityWriter& writer, const Band& band, int widest) {
  std::vector<std::uint32_t> number(static_cast<std::size_t>(band.size()) * band.columns());
  for (const auto& [first, last] : ColumnPieces(band.columns(), widest)) {
    std::uint32_t vertices = 0, faces = 0;
    auto used = [&](int r, int c) {
      for (int dr = -1; dr <= 0; ++dr) {
        for (int dc = -1; dc <= 0; ++dc) {
          const int fr = r + dr, fc = c + dc;
          if (fr >= 0 && fr + 1 < band.size() && fc >= first && fc + 1 <= last &&
              band.Face(fr, fc)) {
            return true;
          }
        }
      }
      return false;
    };
    for (int r = 0; r < band.size(); ++r) {
      for (int c = first; c <= last; ++c) {
        if (used(r, c)) number[static_cast<std::size_t>(r * band.columns() + c)] = ++vertices;
      }
    }
    for (int r = 0; r + 1 < band.size(); ++r) {
      for (int c = first; c < last; ++c) faces += band.Face(r, c);
    }
    if (faces == 0) continue;
    writer.Polyline(64, static_cast<int>(vertices), static_cast<int>(faces), false);
    for (int r = 0; r < band.size(); ++r) {
      for (int c = first; c <= last; ++c) {
        if (!used(r, c)) continue;
        const auto i = static_cast<std::size_t>(c);
        writer.Vertex(band[r].x[i], band[r].y[i], band[r].z[i], " 70\r\n192\r\n");
      }
    }
    for (int r = 0; r + 1 < band.size(); ++r) {
      for (int c = first; c < last; ++c) {
        if (!band.Face(r, c)) continue;
        auto at = [&](int rr, int cc) {
          return number[static_cast<std::size_t>(rr * band.columns() + cc)];
        };
        // South-west, south-east, north-east, north-west.
        const std::uint64_t index[4] = {at(r + 1, c), at(r + 1, c + 1), at(r, c + 1), at(r, c)};
        writer.FaceRecord(index);
      }
    }
    writer.Seqend();
  }
}

// One polygon mesh per piece: m runs north to south, n west to east.
void WritePolygonMeshes(EntityWriter& writer, const Band& band) {
  for (const auto& [first, last] : ColumnPieces(band.columns(), kPolygonMeshMaxSide)) {
    writer.Polyline(16, band.size(), last - first + 1, true);
    for (int r = 0; r < band.size(); ++r) {
      for (int c = first; c <= last; ++c) {
        const auto i = static_cast<std::size_t>(c);
        writer.Vertex(band[r].x[i], band[r].y[i], band[r].z[i], " 70\r\n64\r\n");
      }
    }
    writer.Seqend();
  }
}

}  // namespace

MeshResult WriteMeshDxf(OutputSink& sink, TerrainRows& rows, const Placement& placement,
                        const MeshDxfOptions& options) {
  OutputStream out(sink);
  TerrainSurvey survey;
  // Where every point is a vertex the plane bounds follow from the grid's boundary, and a file
  // takes the height bounds over its header once the rows have given them, instead of a pass
  // that reads every tile before the first byte.
  const bool heights_after = out.can_rewrite() && rows.CanSurveyPlane();
  if (!(heights_after ? rows.SurveyPlane(&survey) : rows.Survey(&survey))) {
    return rows.Result(out);
  }
  if (options.mesh == DxfMesh::kBezier && !survey.every_point_valid) {
    return {MeshStatus::kRefused, {kBezierHasHoles, {}, {}}};
  }
  if (survey.faces == 0) return {MeshStatus::kRefused, {kNothingToWrite, {}, {}}};
  const std::string layer = dxf::LayerName(options.layer, dxf::LayerNameRule::kTableEntry);
  HeightBoundsAt heights_at;
  out.Append(Header(placement, survey, layer, &heights_at));
  HeightSpans spans(heights_after ? rows.rows() : 0);
  EntityWriter writer(out, layer);

  const int width = rows.columns();
  // Polyface pieces at most this wide, bands as tall as the vertex limit allows.
  const int polyface_width = std::min(width, kPolyfaceMaxVertices / 2);
  const int band_rows = options.mesh == DxfMesh::kBezier
                            ? kPolygonMeshMaxSide
                            : std::max(2, kPolyfaceMaxVertices / std::max(1, polyface_width));
  if (options.mesh == DxfMesh::kFaces) {
    // 3DFACEs are formatted on worker threads while this one reads the next rows.
    const std::string head = Group(0, "3DFACE") + Group(8, layer);
    RowPipeline pipeline(
        out, rows, 225,
        [&head, &spans, width](const MeshRow& north, const MeshRow& row, const MeshRow&,
                               Chunk& chunk, RowScratch& scratch) {
          spans.Record(row);
          if (north.number < 0) return;
          const auto [north_texts, texts] = scratch.Get<RowTextPair<RowTexts>>().Of(north, row);
          FormatFaces(head, static_cast<std::size_t>(std::max(0, width)), north, row, north_texts,
                      texts, chunk);
        },
        RowPipeline::South::kUnused, {}, RowFlags::kValidOnly);
    pipeline.AddAll(RowPipeline::Then::kEnd);
  }
  Band band(width);
  while (options.mesh != DxfMesh::kFaces && rows.Next() && !out.failed()) {
    const MeshRow& row = rows.current();
    spans.Record(row);
    band.Add(row);
    const bool last = rows.next().number < 0;
    if (band.size() == band_rows || (last && band.size() > 1)) {
      if (options.mesh == DxfMesh::kPolyface) {
        WritePolyfaces(writer, band, polyface_width);
      } else {
        WritePolygonMeshes(writer, band);
      }
      band.KeepSeam();
    }
  }
  TerrainRows::Closing closing{.trailer = Group(0, "ENDSEC") + Group(0, "EOF")};
  if (heights_after && !rows.aborted() && rows.failure().empty()) {
    // The heights' range, known only now, over the header's.
    closing.patches = [&] {
      spans.Bounds(&survey.min[2], &survey.max[2]);
      return std::vector<OutputPatch>{{heights_at.low, HeightBound(survey.min[2])},
                                      {heights_at.high, HeightBound(survey.max[2])}};
    };
  }
  return rows.Finish(out, closing);
}

}  // namespace tolven::mesh
