// Building a TileSet from selected file paths, and reading the tiles' map names for the list.
//
// The dialog and the command line both select tiles through these functions, so a selection is
// accepted or refused alike in both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/user_message.h"
#include "tiles/tile_set.h"

namespace tolven {

struct TileSelection {
  bool accepted = false;
  TileSet tiles;        // in grid order, rows and columns counted; valid when accepted
  UserMessage refusal;  // why the selection was refused; empty when accepted
};

// Orders the files at paths (full paths, in the order they were chosen) into a TileSet. Reads no
// file; it only looks whether each path that exists is a regular file (after following symbolic
// links), and refuses one that is not (a directory, a FIFO, a device). A single regular file is
// always accepted. Several files are refused when there are more than 64, when a name is not six
// digits plus a four-character extension or its digits are no mesh code, when they lie in
// different folders (compared as written, less "." steps and repeated separators), or when they
// do not fill a rectangle of neighbouring meshes.
TileSelection SelectTiles(const std::vector<std::string>& paths);

// The map name of a header line: bytes 58 to 77, or those of them that exist.
std::string_view MapNameOfHeader(std::string_view header_line);

// The name option taken from a map name: cut before its first full-width space (cp932 0x81 0x40),
// found by walking the text character by character, so that the two bytes inside another
// double-byte character do not count.
std::string NameOptionFromMapName(std::string_view map_name);

struct TileHeaders {
  bool ok = false;
  std::vector<std::string> map_names;  // one per tile, in grid order (the whole 20-byte stretch)
  UserMessage error;                   // names the file that could not be opened or read
  // One warning per tile that does not look like a tile (TileDoubts), in grid order. The tiles
  // still convert as the reading rules say; a front end shows these, or refuses when asked to.
  std::vector<UserMessage> warnings;
};

// Opens each tile in grid order, reads its header line (and its first data line, for the
// warnings) and closes it again.
TileHeaders ReadTileHeaders(const TileSet& tiles);

// The same headers for an output that reads the tiles right after them: each tile is opened
// once, and its stream stays open in tiles at data line 0 (TileSet::OpenTileStreams). After a
// failure nothing stays open.
TileHeaders OpenTilesReadingHeaders(TileSet& tiles);

}  // namespace tolven
