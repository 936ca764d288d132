// Whether a file chosen as map data is recognisably no elevation tile at all, so that the dialog
// refuses it instead of converting it as a flat surface.
#pragma once

#include <string>

namespace tolven {

enum class NotATile {
  kNo,         // a tile, perhaps a damaged one: it is read as the reading rules say
  kBinary,     // control bytes no text holds (NUL and the like)
  kXml,        // an XML document (one that is no FGD DEM)
  kNoTileText  // neither a tile header nor a data line
};

// Looks at the first bytes of the file at path (cp932 / the file system's bytes). A file that
// cannot be opened is kNo: the load's own reading reports it.
NotATile InspectMapFile(const std::string& path);

// The refusal's text for kind (cp932), for a message that also names the file.
std::string NotATileMessage(NotATile kind);

}  // namespace tolven
