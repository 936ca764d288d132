// Folders of 50 m tiles among the inputs: such a folder stands for the tiles in it, as a folder
// of FGD DEM data stands for the DEM files in it.
#pragma once

#include <string>
#include <vector>

namespace tolven::convert {

// Whether path is a folder of 50 m tiles: it holds files named as tiles (six digits of a mesh
// code and a four-character extension) and nothing the FGD DEM search reads (no DEM file, no
// folder). Empty in *first_tile otherwise; else the name of its first tile by name.
bool IsTileFolder(const std::string& path, std::string* first_tile = nullptr);

// The inputs with every folder of tiles replaced by the paths of its tiles, in name order; the
// other inputs stay as they are, in their places.
std::vector<std::string> WithTileFoldersOpened(const std::vector<std::string>& inputs);

}  // namespace tolven::convert
