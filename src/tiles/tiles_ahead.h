// TilesAhead: tile files opened before it is known that they are tiles, so that a front end that
// looks at every input's first bytes first (to tell FGD DEM input apart) and then reads the
// tiles opens each file once.
//
// It is the stream source of the TileSets selected from the same paths: a tile's first Open
// takes the stream opened ahead, at its start with the first read in its buffer; any other Open
// opens the file as TileFiles() does.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tiles/tile_reader.h"
#include "tiles/tile_stream.h"

namespace tolven {

class TilesAhead final : public TileStreamSource {
 public:
  // Opens path as a tile file and gives its first bytes as the reading rules give them (up to a
  // Ctrl-Z byte, at most one read's worth); nullopt when it cannot be opened or read (the
  // selection or the header read then meets that by itself).
  std::optional<std::string_view> OpenAhead(const std::string& path);

  std::unique_ptr<TileLineStream> Open(const std::string& path, int* errno_out) const override;

 private:
  mutable std::map<std::string, std::unique_ptr<TileLineReader>> ahead_;
};

}  // namespace tolven
