// DemReader: one FGD DEM GML document (a 5 m tertiary mesh or a 10 m secondary mesh) read in a
// single streaming pass: expat parses the document, the tuple list goes through a dedicated
// scanner into a compact grid of centimetres, placed by its startPoint at the end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fgd/byte_stream.h"
#include "fgd/mesh_code.h"
#include "fgd/read_failure.h"
#include "grid/elevation_grid.h"
#include "host/user_message.h"

namespace tolven::fgd {

// The point types of the tuple list ("type,height" lines).
enum class DemPointType : std::uint8_t {
  kGround,             // 地表面
  kSurface,            // 表層面
  kSea,                // 海水面
  kInlandWater,        // 内水面
  kNoData,             // データなし
  kOther,              // その他
  kSeaBottom,          // 海水底面
  kInlandWaterBottom,  // 内水底面
};
inline constexpr int kDemPointTypeCount = 8;
// The type's name as it stands in the files (UTF-8).
std::string_view DemPointTypeName(DemPointType type);

using grid::DatumName;  // "JGD2011" and the like

// What the document says before its tuple list.
struct DemHeader {
  std::string mesh_code;  // 8 digits (5 m) or 6 digits (10 m)
  int resolution_m = 0;   // 5 or 10
  char letter = 0;        // 'A', 'B', 'C' from the file name (DEM5A ...), 0 when it has none
  std::string type_text;  // the <type> text, UTF-8
  std::string dev_date;   // devDate, yyyy-mm-dd
  std::string srs_name;   // fguuid:jgd2011.bl ...
  grid::Datum datum = grid::Datum::kJgd2011;
  int columns = 0;
  int rows = 0;
  MeshBounds bounds;     // from the mesh code (the envelope is checked against it)
  std::string encoding;  // the document's encoding as declared ("UTF-8", "Shift_JIS")

  std::string TypeName() const;  // "DEM5A", "DEM10B", "DEM5" when the letter is unknown
  int cell_units() const { return resolution_m == 5 ? 2 : 4; }
};

// A cell of DemGrid::cells: a height in centimetres, or one of these.
inline constexpr std::int32_t kNoDataCell = INT32_MIN;
inline constexpr std::int32_t kSeaCell = INT32_MIN + 1;

struct DemGrid {
  DemHeader header;
  int start_x = 0;
  int start_y = 0;
  std::int64_t tuples = 0;
  // rows x columns, north to south, west to east.
  std::vector<std::int32_t> cells;
  std::array<std::int64_t, kDemPointTypeCount> type_counts{};
  std::int64_t NoDataCells() const;
};

// What a look at a document's header found.
enum class DemProbe {
  kDem,     // an FGD DEM; the header is filled in
  kNotDem,  // not an FGD DEM document (another XML, or not XML at all)
  kBroken,  // an FGD DEM whose header is wrong (failure says what)
};

// The limits of a document's markup. The format nests about 10 elements deep and writes no token
// (a tag, a comment, a text outside the tuple list) longer than a few hundred bytes; past these a
// document is refused at once, so that a hostile one costs neither memory nor time.
inline constexpr int kMaxElementDepth = 32;
inline constexpr std::int64_t kMaxTokenBytes = 1 << 20;

// Reads the header only and stops at the tuple list. name is the file's name as the user knows
// it (messages name it; the DEM5A-style letter comes from its last part). On kBroken, *kind (when
// given) says whether the document was refused, could not be read, or stop() asked to stop.
DemProbe ReadDemHeader(ByteStream& stream, std::string_view name, DemHeader* header,
                       UserMessage* failure, FailureKind* kind = nullptr,
                       StopRequested stop = nullptr);

// Reads the whole document into grid; on failure *kind (when given) says how it failed.
bool ReadDem(ByteStream& stream, std::string_view name, DemGrid* grid, UserMessage* failure,
             FailureKind* kind = nullptr, StopRequested stop = nullptr);

}  // namespace tolven::fgd
