#include "tiles/tile_selection.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "platform/input_file.h"
#include "text/cp932_lead_byte.h"
#include "tiles/tile_doubts.h"
#include "tiles/tile_messages.h"

namespace tolven {
namespace {

using platform::IsPathSeparator;
using platform::PathSeparator;

constexpr std::size_t kMapNameFirst = 58;
constexpr std::size_t kMapNameLength = 20;

// A cell of the secondary mesh grid, from a mesh code: latitude index 8 * digits 0-1 + digit 4,
// longitude index 8 * digits 2-3 + digit 5 (digits 4 and 5 run 0 to 7).
struct MeshCell {
  int latitude;
  int longitude;
  auto operator<=>(const MeshCell&) const = default;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int DigitAt(std::string_view name, std::size_t i) { return name[i] - '0'; }

// Six digits and a four-character extension, ten characters in all.
bool HasTileNameShape(std::string_view name) {
  if (name.size() != kTileNameLength) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!IsDigit(name[i])) return false;
  }
  return true;
}

// The digits of a secondary mesh code: its 5th and 6th digits number the 8 x 8 meshes of a
// primary mesh, so they run 0 to 7.
bool IsMeshCode(std::string_view name) { return DigitAt(name, 4) <= 7 && DigitAt(name, 5) <= 7; }

MeshCell CellOf(std::string_view name) {
  return {8 * (10 * DigitAt(name, 0) + DigitAt(name, 1)) + DigitAt(name, 4),
          8 * (10 * DigitAt(name, 2) + DigitAt(name, 3)) + DigitAt(name, 5)};
}

std::string MeshCodeOf(const MeshCell& cell) {
  char code[32];
  std::snprintf(code, sizeof code, "%02d%02d%d%d", cell.latitude / 8, cell.longitude / 8,
                cell.latitude % 8, cell.longitude % 8);
  return code;
}

// The folder part of a path, including its final separator; empty when there is none.
std::string_view FolderOf(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

// A folder as the path names it, written one way: repeated separators and "." steps dropped, so
// that "dir/./" and "dir//" are the folder "dir/". ".." steps are kept: through a symbolic link
// they need not lead back to where the text says.
std::string NormalisedFolder(std::string_view folder) {
  std::string normal;
  std::size_t i = 0;
  if (i < folder.size() && IsPathSeparator(folder[i])) {
    normal += PathSeparator();  // a root stays a root
    while (i < folder.size() && IsPathSeparator(folder[i])) ++i;
  }
  while (i < folder.size()) {
    std::size_t end = i;
    while (end < folder.size() && !IsPathSeparator(folder[end])) ++end;
    const std::string_view step = folder.substr(i, end - i);
    if (step != ".") {
      normal.append(step);
      normal += PathSeparator();
    }
    i = end;
    while (i < folder.size() && IsPathSeparator(folder[i])) ++i;
  }
  return normal;
}

// Refuses a path that names something other than a regular file (a directory, a FIFO, a device
// such as /dev/zero), after following symbolic links. A path that cannot be looked at is left to
// the open, which names the reason.
UserMessage CheckRegularFile(const std::string& path) {
  const platform::PathKind kind = platform::KindOfPath(path);
  if (kind == platform::PathKind::kMissing || kind == platform::PathKind::kRegular) return {};
  return {tile_messages::kNotARegularFile, path, {}};
}

TileSelection Refuse(UserMessage message) {
  TileSelection selection;
  selection.refusal = std::move(message);
  return selection;
}

// Refuses several files that are not one full rectangle of neighbouring meshes.
UserMessage CheckRectangle(const std::vector<TileName>& names) {
  std::set<MeshCell> cells;
  for (const TileName& name : names) {
    const MeshCell cell = CellOf(name.view());
    if (!cells.insert(cell).second) {
      return {tile_messages::kDuplicateMesh + MeshCodeOf(cell), {}, {}};
    }
  }
  const auto [south, north] = std::minmax_element(
      cells.begin(), cells.end(), [](auto& a, auto& b) { return a.latitude < b.latitude; });
  const auto [west, east] = std::minmax_element(
      cells.begin(), cells.end(), [](auto& a, auto& b) { return a.longitude < b.longitude; });
  for (int latitude = north->latitude; latitude >= south->latitude; --latitude) {
    for (int longitude = west->longitude; longitude <= east->longitude; ++longitude) {
      const MeshCell cell{latitude, longitude};
      if (!cells.contains(cell)) return {tile_messages::kMissingMesh + MeshCodeOf(cell), {}, {}};
    }
  }
  return {};
}

}  // namespace

TileSelection SelectTiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return Refuse({tile_messages::kNoTiles, {}, {}});
  if (paths.size() > static_cast<std::size_t>(kMaxTiles)) {
    return Refuse({tile_messages::kTooManyTiles, {}, {}});
  }

  for (const std::string& path : paths) {
    if (UserMessage refusal = CheckRegularFile(path); !refusal.empty()) {
      return Refuse(std::move(refusal));
    }
  }

  TileSelection selection;
  TileSet& tiles = selection.tiles;
  for (const std::string& path : paths) tiles.names.push_back(TileName::FromPath(path));
  tiles.count = static_cast<int>(paths.size());

  if (paths.size() == 1) {
    // Whatever its name: the folder is the path without its last ten bytes.
    const std::string& path = paths.front();
    tiles.directory = path.substr(0, path.size() - tiles.names.front().view().size());
  } else {
    const std::string_view folder = FolderOf(paths.front());
    const std::string normal_folder = NormalisedFolder(folder);
    for (const std::string& path : paths) {
      const std::string_view file_name = std::string_view(path).substr(FolderOf(path).size());
      if (!HasTileNameShape(file_name)) {
        return Refuse({tile_messages::kBadTileName, path, {}});
      }
      if (!IsMeshCode(file_name)) return Refuse({tile_messages::kNotAMeshCode, path, {}});
      if (NormalisedFolder(FolderOf(path)) != normal_folder) {
        return Refuse({tile_messages::kTilesInSeveralFolders, {}, {}});
      }
    }
    if (UserMessage gap = CheckRectangle(tiles.names); !gap.empty()) return Refuse(std::move(gap));
    tiles.directory = std::string(folder);
    if (tiles.directory.empty()) tiles.directory = std::string(".") + PathSeparator();
  }

  std::stable_sort(tiles.names.begin(), tiles.names.end(),
                   [](const auto& a, const auto& b) { return CompareTileNames(a, b) < 0; });

  // A new tile row opens wherever a name leaves the row of the one that opened the current row.
  tiles.rows = 1;
  const TileName* row_key = &tiles.names.front();
  for (const TileName& name : tiles.names) {
    if (!InSameTileRow(name, *row_key)) {
      ++tiles.rows;
      row_key = &name;
    }
  }
  tiles.columns = tiles.count / tiles.rows;
  selection.accepted = true;
  return selection;
}

std::string_view MapNameOfHeader(std::string_view header_line) {
  if (header_line.size() <= kMapNameFirst) return {};
  return header_line.substr(kMapNameFirst, kMapNameLength);
}

std::string NameOptionFromMapName(std::string_view map_name) {
  std::size_t i = 0;
  while (i < map_name.size()) {
    const auto lead = static_cast<unsigned char>(map_name[i]);
    if (IsCp932LeadByte(lead) && i + 1 < map_name.size()) {
      if (lead == 0x81 && static_cast<unsigned char>(map_name[i + 1]) == 0x40) break;
      i += 2;
    } else {
      i += 1;
    }
  }
  return std::string(map_name.substr(0, i));
}

namespace {

// Takes tile i's map name and its doubts (if any) from its header line and first data line.
void TakeHeader(const TileSet& tiles, int i, std::string_view header_line,
                std::optional<std::string_view> first_data_line, TileHeaders& headers) {
  headers.map_names.emplace_back(MapNameOfHeader(header_line));
  const TileDoubts doubts =
      InspectTile(tiles.names[static_cast<std::size_t>(i)].view(), header_line, first_data_line);
  if (doubts.any()) headers.warnings.push_back(TileDoubtMessage(doubts, tiles.PathOf(i)));
}

}  // namespace

TileHeaders ReadTileHeaders(const TileSet& tiles) {
  TileHeaders headers;
  std::string header_line;
  std::string data_line;
  for (int i = 0; i < tiles.count; ++i) {
    const std::string path = tiles.PathOf(i);
    int open_errno = 0;
    auto stream = tiles.stream_source().Open(path, &open_errno);
    if (stream == nullptr) {
      headers.error = TileOpenFailure(path, open_errno);
      return headers;
    }
    if (!stream->ReadLine(header_line)) {
      headers.error = TileSet::ReadFailure(*stream);
      return headers;
    }
    // One data line more, only to see whether the file looks like a tile. A failing read here
    // is no error of the load: the output that reads the line reports it.
    std::optional<std::string_view> first_data_line;
    if (stream->ReadLine(data_line)) first_data_line = data_line;
    TakeHeader(tiles, i, header_line, first_data_line, headers);
  }
  headers.ok = true;
  return headers;
}

TileHeaders OpenTilesReadingHeaders(TileSet& tiles) {
  TileHeaders headers;
  std::vector<TileSet::HeadLines> heads;
  if (!tiles.OpenTileStreams(&headers.error, &heads)) return headers;
  for (int i = 0; i < tiles.count; ++i) {
    const TileSet::HeadLines& head = heads[static_cast<std::size_t>(i)];
    TakeHeader(tiles, i, head.header, head.first_data, headers);
  }
  headers.ok = true;
  return headers;
}

}  // namespace tolven
