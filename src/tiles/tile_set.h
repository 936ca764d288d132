// TileSet: the selected tiles in grid order, their folder, and their read streams during an output.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/user_message.h"
#include "tiles/tile_name.h"
#include "tiles/tile_reader.h"

namespace tolven {

inline constexpr int kMaxTiles = 64;

class TileSet {
 public:
  int count = 0;    // tiles in the set, at most 64
  int rows = 0;     // tile rows, north to south
  int columns = 0;  // tile columns, west to east: count / rows
  // The tile of row r and column c is at index r * columns + c.
  std::vector<TileName> names;
  // The folder of the tiles, ending in the path separator; directory + name is a tile's path.
  std::string directory;

  std::string PathOf(int index) const { return directory + std::string(names[index].view()); }

  // Opens every tile in grid order and reads past its header line, so the next read of each
  // stream gives data line 0. On failure nothing stays open and *error names the file.
  bool OpenTileStreams(UserMessage* error);
  // Closes every open stream. Safe to call at any time, also when nothing is open.
  void CloseTileStreams();
  bool streams_open() const { return !streams_.empty(); }

  // The stream of the tile in row r and column c; valid between Open and CloseTileStreams.
  TileLineReader& Stream(int row, int column) { return *streams_[row * columns + column]; }
  TileLineReader& Stream(int index) { return *streams_[index]; }

  // The first stream whose medium failed during the output, or nullptr.
  const TileLineReader* FailedStream() const;
  // A message naming the file whose read failed.
  static UserMessage ReadFailure(const TileLineReader& stream);

 private:
  std::vector<std::unique_ptr<TileLineReader>> streams_;
};

// Opens the tile streams for one output and closes them however the scope is left.
class TileStreamsScope {
 public:
  explicit TileStreamsScope(TileSet& tiles) : tiles_(tiles) {}
  ~TileStreamsScope() { tiles_.CloseTileStreams(); }
  TileStreamsScope(const TileStreamsScope&) = delete;
  TileStreamsScope& operator=(const TileStreamsScope&) = delete;

  bool Open(UserMessage* error) { return tiles_.OpenTileStreams(error); }

 private:
  TileSet& tiles_;
};

}  // namespace tolven
