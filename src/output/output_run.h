// OutputRun: the life of one output over a tile set, whatever it produces (a file, points sent to
// another program): the busy state, the abort flag, the tile streams, reading the tiles of a tile
// row in step, the stop test, and how the run ended.
//
// An output format is then only its loops and its own frame around them.
#pragma once

#include <string>

#include "host/output_host.h"
#include "host/user_message.h"
#include "tiles/tile_set.h"

namespace tolven {

enum class RunEnd {
  kComplete,    // the loops ran to their end
  kAborted,     // Abort was pressed (or an outer stop, such as a failed write, ended the loops)
  kTileFailed,  // a tile could not be opened or read
};

class OutputRun {
 public:
  OutputRun(TileSet& tiles, OutputHost& host) : tiles_(tiles), host_(host) {}
  ~OutputRun();
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  // Busy state running, ProcessingFlag 1, then every tile opened and read past its header. False
  // when the set is empty or a tile cannot be opened: nothing stays open, tile_failure() says why,
  // and the run is over (call End).
  bool Start();

  // The loop test: Abort not pressed and no tile read failed.
  bool Going() const { return host_.ProcessingFlag() != 0 && tile_failure_.empty(); }

  // Reads the next data line of the tile in tile row `row` and column `column` into line (empty
  // past the end of the file). A failed read empties line and ends the run's loops.
  void ReadLine(int row, int column, std::string& line);
  // Reads and drops the next `count` data lines of that tile.
  void SkipLines(int row, int column, int count);

  // Reads the next data line of every tile of tile row `row`, west to east, joined into row_line
  // (emptied first) as RowLine describes. With test_flag, stops joining once Going() is false.
  void ReadRowLine(int row, std::string& row_line, bool test_flag);
  // Reads and drops the next data line of every tile of tile row `row`, west to east.
  void SkipRowLines(int row);

  // Called when the loops ran to their end, so an Abort in the very last pump does not make a
  // complete output look aborted.
  void MarkComplete() { complete_ = true; }

  // Busy state idle and every tile stream closed, in that order; then says how the run ended.
  // Safe to call once the run is over, also when Start failed.
  RunEnd End();

  bool tiles_open() const { return tiles_.streams_open(); }
  // The message naming the tile that could not be opened or read; empty otherwise.
  const UserMessage& tile_failure() const { return tile_failure_; }

  OutputHost& host() { return host_; }
  const TileSet& tiles() const { return tiles_; }

 private:
  void CheckRead(const TileLineStream& stream, bool read_ok);

  TileSet& tiles_;
  OutputHost& host_;
  std::string data_line_;
  bool started_ = false;
  bool ended_ = false;
  bool complete_ = false;
  UserMessage tile_failure_;
};

// The index of the tile that output_path names (the same file, also through a link), or -1: an
// output must never be written over one of its own inputs.
int TileNamedBy(const TileSet& tiles, const std::string& output_path);

}  // namespace tolven
