#include "grid/tile_grid_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "options/conversion_options.h"
#include "output/export_threads.h"
#include "platform/beside_thread.h"
#include "platform/text_vectors.h"
#include "tiles/row_line.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_selection.h"

namespace tolven::grid {
namespace {

constexpr int kLines = static_cast<int>(kDataLinesPerTile);
constexpr int kValues = static_cast<int>(kValuesPerLine);

TileLayoutSelection Refuse(UserMessage message) {
  TileLayoutSelection selection;
  selection.refusal = std::move(message);
  return selection;
}

// Reads text the way ParseDecimal does for the plain form of a tile field (spaces, an optional
// minus sign, then digits to the end), as a whole number; false for any other form.
inline bool ReadPlainWholeNumber(std::string_view text, long* value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == text.size()) return false;
  long n = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *value = negative ? -n : n;
  return !negative || n != 0;  // "-0" reads as negative zero: leave it to ParseDecimal
}

// Four characters that are spaces and then at least one digit (how a field's whole metres
// almost always read) as that number, found without a branch per character: a tile holds
// 40,000 fields, read once for the height range and once for the rows. False for any other
// form (a minus sign, a space between digits), which ReadPlainWholeNumber reads as before.
// x holds the four characters, the first in the lowest byte.
inline bool ReadRightAlignedDigits(std::uint32_t x, long* value) {
  // 0x80 in each byte that is a space (exact: no carries between the bytes).
  const std::uint32_t s = x ^ 0x20202020u;
  const std::uint32_t spaces = ~(((s & 0x7f7f7f7fu) + 0x7f7f7f7fu) | s | 0x7f7f7f7fu);
  // The spaces as '0', then every byte must be a digit.
  const std::uint32_t y = x + (spaces >> 7) * 0x10u;
  if ((y & 0xf0f0f0f0u) != 0x30303030u || ((y + 0x06060606u) & 0xf0f0f0f0u) != 0x30303030u) {
    return false;
  }
  // The spaces only before the digits, and a digit at least: as a mask of four bits (the first
  // character in bit 0), 0, 1, 3 or 7.
  const std::uint32_t mask = ((spaces >> 7) * 0x01020408u) >> 24;
  if (((0x8bu >> mask) & 1u) == 0) return false;
  const std::uint32_t d = y - 0x30303030u;
  const std::uint32_t pairs = (d * 10 + (d >> 8)) & 0x00ff00ffu;  // d0 d1 and d2 d3 as numbers
  *value = static_cast<long>(((pairs * (1u + (100u << 16))) >> 16) & 0xffffu);
  return true;
}

// The first four characters at text, the first in the lowest byte.
inline std::uint32_t FourCharacters(const char* text) {
  const auto byte = [text](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]));
  };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

inline bool ReadRightAlignedDigits(const char* text, long* value) {
  return ReadRightAlignedDigits(FourCharacters(text), value);
}

// Four fields whose heads are all right-aligned digits, as ReadRightAlignedDigits reads one: their
// numbers at height[0..3], with the same tests lane by lane; false (and nothing written) when any
// of the four is in another form, a sea field among them. Most rows are land fields only, and
// read this way their parsing takes a fraction of the time (where platform::kTextVectors).
inline bool ReadFourRightAlignedDigits(const char* field, std::size_t stride, double* height) {
  return platform::FourRightAlignedNumbers(FourCharacters(field), FourCharacters(field + stride),
                                           FourCharacters(field + 2 * stride),
                                           FourCharacters(field + 3 * stride), height);
}

// "-999", the first four characters of the sea field, as FourCharacters reads them.
constexpr std::uint32_t kSeaHead = 0x3939392du;

// Whether a whole five-byte field is the sea field.
inline bool IsSeaField(std::uint32_t head, const char* field) {
  return head == kSeaHead && field[4] == '9';
}

// The height of a field in any other form than right-aligned digits under the four-character
// rule (see FieldHeight): kept out of the loops over the fields, which rarely need it.
[[gnu::noinline]] double OtherFieldHeight(const char* field, bool exact) {
  long whole = 0;
  const std::string_view text(field, exact ? 5 : 4);
  const double metres =
      ReadPlainWholeNumber(text, &whole) ? static_cast<double>(whole) : ParseDecimal(text);
  return exact ? metres / 10.0 : metres;
}

// The height of a whole five-byte field that is not sea, by the rule (four characters as
// metres, or five in 0.1 m units).
inline double FieldHeight(const char* field, bool exact) {
  long whole = 0;
  if (!exact && ReadRightAlignedDigits(field, &whole)) return static_cast<double>(whole);
  return OtherFieldHeight(field, exact);
}

}  // namespace

int TileLayout::missing() const {
  return static_cast<int>(
      std::count_if(cells.begin(), cells.end(), [](const Cell& cell) { return cell.set < 0; }));
}

TileLayoutSelection LayoutOfTileSet(TileSet tiles) {
  const std::optional<MeshCell> north_west =
      tiles.names.empty() ? std::nullopt : MeshCellOf(tiles.names.front().view());
  if (!north_west) {
    return Refuse(
        {tile_messages::kBadTileName, tiles.names.empty() ? std::string() : tiles.PathOf(0), {}});
  }
  TileLayoutSelection selection;
  selection.accepted = true;
  TileLayout& layout = selection.layout;
  layout.rows = tiles.rows;
  layout.columns = tiles.columns;
  layout.north_west = *north_west;
  for (int r = 0; r < tiles.rows; ++r) {
    for (int c = 0; c < tiles.columns; ++c) layout.cells.push_back({0, r, c});
  }
  layout.sets.push_back(std::move(tiles));
  return selection;
}

TileLayoutSelection SelectTileLayout(const std::vector<std::string>& paths, bool fill_missing,
                                     int max_tiles) {
  if (!fill_missing) {
    TileSelection selection = SelectTiles(paths);
    if (!selection.accepted) return Refuse(std::move(selection.refusal));
    return LayoutOfTileSet(std::move(selection.tiles));
  }
  if (paths.empty()) return Refuse({tile_messages::kNoTiles, {}, {}});
  if (paths.size() > static_cast<std::size_t>(std::max(kMaxTiles, max_tiles))) {
    return Refuse({tile_messages::kTooManyTiles, {}, {}});
  }
  std::map<MeshCell, TileSet> present;
  for (const std::string& path : paths) {
    TileSelection one = SelectTiles({path});  // a single file is always accepted
    const std::optional<MeshCell> cell = MeshCellOf(one.tiles.names.front().view());
    if (!one.accepted || !cell) return Refuse({tile_messages::kBadTileName, path, {}});
    if (present.contains(*cell)) {
      return Refuse({tile_messages::kDuplicateMesh + MeshCodeOf(*cell), {}, {}});
    }
    present.emplace(*cell, std::move(one.tiles));
  }
  int south = present.begin()->first.latitude, north = south;
  int west = present.begin()->first.longitude, east = west;
  for (const auto& [cell, tiles] : present) {
    south = std::min(south, cell.latitude);
    north = std::max(north, cell.latitude);
    west = std::min(west, cell.longitude);
    east = std::max(east, cell.longitude);
  }
  TileLayoutSelection selection;
  selection.accepted = true;
  TileLayout& layout = selection.layout;
  layout.rows = north - south + 1;
  layout.columns = east - west + 1;
  layout.north_west = {north, west};
  for (int latitude = north; latitude >= south; --latitude) {
    for (int longitude = west; longitude <= east; ++longitude) {
      auto found = present.find({latitude, longitude});
      if (found == present.end()) {
        layout.cells.push_back({});
      } else {
        layout.cells.push_back({static_cast<int>(layout.sets.size()), 0, 0});
        layout.sets.push_back(std::move(found->second));
      }
    }
  }
  return selection;
}

TileGridSource::TileGridSource(TileLayout layout, const TileGridOptions& options)
    : layout_(std::move(layout)), options_(options), step_(DensityStep(options.density)) {
  const int per_tile = kLines / step_;
  geometry_.rows = layout_.rows * per_tile;
  geometry_.columns = layout_.columns * per_tile;
  geometry_.lat_step = step_ * kCellLatitudeDegrees;
  geometry_.lon_step = step_ * kCellLongitudeDegrees;
  // The northern edge of the north-western tile, then half a cell to the first point's centre.
  geometry_.north_lat =
      layout_.north_west.south_degrees() + kTileLatitudeDegrees - 0.5 * kCellLatitudeDegrees;
  geometry_.west_lon = layout_.north_west.west_degrees() + 0.5 * kCellLongitudeDegrees;
  geometry_.datum = Datum::kTokyo;
  sea_height_ = ReadSeaValue(options_.sea_value).metres;
}

TileGridSource::~TileGridSource() { Close(); }

bool TileGridSource::Open() {
  if (open_) return true;
  for (TileSet& tiles : layout_.sets) {
    UserMessage error;
    if (!tiles.OpenTileStreams(&error)) {
      if (failure_.empty()) failure_ = std::move(error);
      Close();
      return false;
    }
  }
  open_ = true;
  tile_row_ = -1;
  next_line_ = 0;
  return true;
}

void TileGridSource::Close() {
  for (TileSet& tiles : layout_.sets) tiles.CloseTileStreams();
  open_ = false;
}

bool TileGridSource::Rewind() {
  open_ = false;  // Open takes the streams back to their first data line
  next_row_ = 0;
  return failure_.empty();
}

bool TileGridSource::ReadJoinedLine(int tile_row, int line, std::string& joined) {
  if (tile_row != tile_row_) {
    tile_row_ = tile_row;
    next_line_ = 0;
  }
  joined.clear();
  for (int c = 0; c < layout_.columns; ++c) {
    const TileLayout::Cell& cell =
        layout_.cells[static_cast<std::size_t>(tile_row * layout_.columns + c)];
    if (cell.set < 0) {
      for (int k = 0; k < kValues; ++k) joined.append(kSeaField);
      continue;
    }
    auto& stream = layout_.sets[static_cast<std::size_t>(cell.set)].Stream(cell.row, cell.column);
    bool ok = true;
    for (int skip = next_line_; skip < line && ok; ++skip) ok = stream.SkipLine();
    ok = ok && stream.ReadLine(data_line_);
    if (!ok) {
      failure_ = TileSet::ReadFailure(stream);
      return false;
    }
    AppendToRowLine(joined, data_line_);
  }
  next_line_ = line + 1;
  return true;
}

bool TileGridSource::HeightRange(double* lowest, double* highest) {
  if (!failure_.empty()) return false;
  open_ = false;  // every stream from its first data line; ReadRow's Open takes them back again
  if (!Open()) {
    failure_ = {};  // ReadRow meets the same failure and reports it
    Close();
    return false;
  }
  struct Range {
    // The bounds start beyond any height, so that the first one taken replaces both, as later
    // ones do where they are beyond them (a choice, not a branch, per field).
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool any = false, regular = true;
    void Take(double h) {
      low = h < low ? h : low;
      high = h > high ? h : high;
      any = true;
    }
  };
  const bool exact = options_.elevation == ElevationRule::kExact;
  const int step = step_;
  const double sea = sea_height_;
  std::vector<Range> ranges(layout_.cells.size());
  auto read_tile = [&](std::size_t cell_index) {
    const TileLayout::Cell& cell = layout_.cells[cell_index];
    Range& range = ranges[cell_index];
    if (cell.set < 0) {  // a missing tile reads as sea
      range.Take(sea);
      return;
    }
    auto& stream = layout_.sets[static_cast<std::size_t>(cell.set)].Stream(cell.row, cell.column);
    std::string line;
    for (int l = 0; l < kLines && range.regular; ++l) {
      const bool ok = l % step == 0 ? stream.ReadLine(line) : stream.SkipLine();
      if (!ok) {
        range.regular = false;  // a read failure: ReadRow reports it
      } else if (l % step == 0) {
        if (line.size() != kDataLinePrefix + kRowLineBytesPerTile) {
          range.regular = false;
          break;
        }
        // The line's bounds in a range of its own, held in registers (the tile's is in memory
        // that the calls for other forms might change, and was loaded and stored every field).
        Range bounds;
        const char* fields = line.data() + kDataLinePrefix;
        const auto take = [&](int k) {
          const char* field = fields + kFieldWidth * static_cast<std::size_t>(k);
          const std::uint32_t head = FourCharacters(field);
          long whole = 0;
          bounds.Take(IsSeaField(head, field) ? sea
                      : !exact && ReadRightAlignedDigits(head, &whole)
                          ? static_cast<double>(whole)
                          : OtherFieldHeight(field, exact));
        };
        int k = 0;
        // Four at a time, as ParseRowText reads them.
        for (; platform::kTextVectors && !exact && k + 3 * step < kValues; k += 4 * step) {
          double four[4];
          if (ReadFourRightAlignedDigits(fields + kFieldWidth * static_cast<std::size_t>(k),
                                         kFieldWidth * static_cast<std::size_t>(step), four)) {
            for (const double h : four) bounds.Take(h);
          } else {
            for (int j = 0; j < 4; ++j) take(k + j * step);
          }
        }
        for (; k < kValues; k += step) take(k);
        if (bounds.any) {
          range.Take(bounds.low);
          range.Take(bounds.high);
        }
      }
    }
  };
  // The threads (see SurveyThreads) each take every n-th tile; this one takes part.
  const std::size_t threads = SurveyThreads(ranges.size());
  auto take_share = [&](std::size_t t) {
    for (std::size_t i = t; i < ranges.size(); i += threads) read_tile(i);
  };
  std::vector<platform::BesideThread> workers(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) {
    workers[t - 1].Start([&take_share, t] { take_share(t); },
                         platform::BesideThread::Where::anywhere);
  }
  take_share(0);
  for (platform::BesideThread& worker : workers) worker.Join();
  open_ = false;
  next_row_ = 0;
  bool any = false;
  for (const Range& range : ranges) {
    if (!range.regular) return false;
    if (!range.any) continue;
    if (!any || range.low < *lowest) *lowest = range.low;
    if (!any || range.high > *highest) *highest = range.high;
    any = true;
  }
  return any;
}

bool TileGridSource::ReadRow(std::span<double> heights, std::span<PointKind> kinds) {
  if (!ReadRowText(row_line_)) return false;
  ParseRowText(row_line_, heights, kinds);
  return true;
}

bool TileGridSource::ReadRowText(std::string& text) {
  if (!failure_.empty() || next_row_ >= geometry_.rows) return false;
  if (!open_ && !Open()) return false;
  const int line = next_row_ * step_;
  if (!ReadJoinedLine(line / kLines, line % kLines, text)) return false;
  ++next_row_;
  return true;
}

void TileGridSource::ParseRowText(std::string_view joined, std::span<double> heights,
                                  std::span<PointKind> kinds) const {
  const bool exact = options_.elevation == ElevationRule::kExact;
  const std::size_t digits = exact ? 5 : 4;  // the characters a height is read from
  const std::size_t stride = kFieldWidth * static_cast<std::size_t>(step_);
  const auto columns = static_cast<std::size_t>(std::max(0, geometry_.columns));
  std::size_t i = 0;
  if (!exact) {
    // The columns whose whole field the text holds, the usual case, by the four-character rule:
    // one loop with no other test than the sea field's and the digits'.
    const std::size_t whole_fields =
        joined.size() < kFieldWidth ? 0 : (joined.size() - kFieldWidth) / stride + 1;
    const std::size_t fast = std::min(columns, whole_fields);
    const char* text = joined.data();
    double* height = heights.data();
    PointKind* kind = kinds.data();
    const double sea = sea_height_;
    const auto read_one = [&](std::size_t k) {
      const char* field = text + k * stride;
      const std::uint32_t head = FourCharacters(field);
      if (IsSeaField(head, field)) {
        kind[k] = PointKind::kSea;
        height[k] = sea;
        return;
      }
      kind[k] = PointKind::kLand;
      long whole = 0;
      height[k] = ReadRightAlignedDigits(head, &whole) ? static_cast<double>(whole)
                                                       : OtherFieldHeight(field, false);
    };
    // Four at a time; a group with a field in another form (sea, say) is read one by one.
    for (; platform::kTextVectors && i + 4 <= fast; i += 4) {
      if (ReadFourRightAlignedDigits(text + i * stride, stride, height + i)) {
        std::memset(kind + i, static_cast<int>(PointKind::kLand), 4);
      } else {
        for (std::size_t k = i; k < i + 4; ++k) read_one(k);
      }
    }
    for (; i < fast; ++i) read_one(i);
  }
  for (; i < columns; ++i) {
    const std::size_t at = i * stride;
    long whole = 0;
    if (at + kFieldWidth <= joined.size()) {
      // A whole field, the usual case: read in place.
      const char* field = joined.data() + at;
      if (std::memcmp(field, kSeaField.data(), kFieldWidth) == 0) {
        kinds[i] = PointKind::kSea;
        heights[i] = sea_height_;
        continue;
      }
      kinds[i] = PointKind::kLand;
      heights[i] = FieldHeight(field, exact);
      continue;
    }
    // A field cut short by the end of the line (or missing): by the same rules.
    const std::string_view field = FieldAt(joined, at);
    if (field == kSeaField) {
      kinds[i] = PointKind::kSea;
      heights[i] = sea_height_;
      continue;
    }
    kinds[i] = PointKind::kLand;
    const std::string_view text = field.substr(0, std::min(digits, field.size()));
    double metres =
        ReadPlainWholeNumber(text, &whole) ? static_cast<double>(whole) : ParseDecimal(text);
    if (exact) metres /= 10.0;
    heights[i] = metres;
  }
}

}  // namespace tolven::grid
