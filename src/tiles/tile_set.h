// TileSet: the selected tiles in grid order, their folder, and their read streams during an output.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/user_message.h"
#include "tiles/tile_name.h"
#include "tiles/tile_reader.h"

namespace tolven {

inline constexpr int kMaxTiles = 64;

// The message for a tile that could not be opened, naming its file: the errno_out of its
// TileStreamSource::Open, kNotRegularFile included.
UserMessage TileOpenFailure(const std::string& path, int open_errno);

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

  // Where the tile streams come from: the tile files unless a test or another source says else.
  const TileStreamSource& stream_source() const { return *stream_source_; }
  void set_stream_source(const TileStreamSource& source) { stream_source_ = &source; }

  // Opens every tile in grid order and reads past its header line, so the next read of each
  // stream gives data line 0. Streams already open go back to their start instead, where they
  // can (a reader whose buffer still holds the header reads nothing again), and are opened
  // again where they cannot. With heads, each tile's header line and first data line are kept
  // there too (no first data line after a failing read, which the output's own read of it
  // reports). On failure nothing stays open and *error names the file.
  struct HeadLines {
    std::string header;
    std::optional<std::string> first_data;
  };
  bool OpenTileStreams(UserMessage* error, std::vector<HeadLines>* heads = nullptr);
  // Closes every open stream. Safe to call at any time, also when nothing is open.
  void CloseTileStreams();
  bool streams_open() const { return !streams_.empty(); }

  // The stream of the tile in row r and column c; valid between Open and CloseTileStreams.
  TileLineStream& Stream(int row, int column) { return *streams_[row * columns + column]; }
  TileLineStream& Stream(int index) { return *streams_[index]; }

  // A message naming the file whose read failed.
  static UserMessage ReadFailure(const TileLineStream& stream);

 private:
  const TileStreamSource* stream_source_ = &TileFiles();
  std::vector<std::unique_ptr<TileLineStream>> streams_;
};

}  // namespace tolven
