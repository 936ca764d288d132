#include "convert/tile_folders.h"

#include <algorithm>
#include <filesystem>

#include "fgd/input_kind.h"
#include "grid/mesh_code.h"
#include "platform/file_system.h"
#include "tiles/tile_name.h"

namespace tolven::convert {
namespace {

namespace fs = std::filesystem;

// The names of the tiles in folder, sorted; empty when the folder is none of tiles (it holds a
// DEM file or a folder, which the FGD DEM search reads, or no tile at all).
std::vector<std::string> TilesInFolder(const std::string& input) {
  std::error_code ec;
  const fs::path folder = platform::FileSystemPath(input);
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<std::string> tiles;
  fs::directory_iterator entry(folder, ec);
  // A folder that lists without end (or a huge one) is looked at no further than this.
  for (int seen = 0; !ec && entry != fs::directory_iterator() && seen < 100000;
       entry.increment(ec), ++seen) {
    const fs::path& path = entry->path();
    std::error_code kind_error;
    if (entry->is_directory(kind_error)) return {};
    if (!entry->is_regular_file(kind_error)) continue;
    if (fgd::LooksLikeFgdInput(platform::NativePathOf(path))) return {};
    const std::string name = platform::NativePathOf(path.filename());
    if (name.size() == kTileNameLength && grid::MeshCellOf(name)) tiles.push_back(name);
  }
  std::sort(tiles.begin(), tiles.end());
  return tiles;
}

}  // namespace

bool IsTileFolder(const std::string& path, std::string* first_tile) {
  const std::vector<std::string> tiles = TilesInFolder(path);
  if (first_tile != nullptr) *first_tile = tiles.empty() ? std::string() : tiles.front();
  return !tiles.empty();
}

std::vector<std::string> WithTileFoldersOpened(const std::vector<std::string>& inputs) {
  std::vector<std::string> opened;
  for (const std::string& input : inputs) {
    const std::vector<std::string> tiles = TilesInFolder(input);
    if (tiles.empty()) {
      opened.push_back(input);
      continue;
    }
    const fs::path folder = platform::FileSystemPath(input);
    for (const std::string& tile : tiles)
      opened.push_back(platform::NativePathOf(folder / platform::FileSystemPath(tile)));
  }
  return opened;
}

}  // namespace tolven::convert
