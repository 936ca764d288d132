/*
 * Carries one output's reading of its tiles from Start, which marks the host busy and opens the
 * streams, through line-by-line reads and skips to End, which closes them and reports the result.
 * The first tile failure is kept in tile_failure_ and outranks completion or an abort in that
 * result.
 */
#include "output/output_run.h"

#include "output/output_sink.h"
#include "tiles/row_line.h"
#include "tiles/tile_messages.h"

namespace tolven {

OutputRun::~OutputRun() {
  // End is always called; this only guards an early return added by a later change.
  if (started_ && !ended_) End();
}

bool OutputRun::Start() {
  host_.SetBusyState(true);
  host_.SetProcessingFlag(1);
  host_.RestartPump();
  // Set before the checks, so that End also clears the busy state after a failed Start.
  started_ = true;
  // The grid may not need more tiles than there are: 2 rows of 3 columns need a count of 6.
  if (tiles_.count < 1 || tiles_.rows < 1 || tiles_.columns < 1 ||
      tiles_.rows * tiles_.columns > tiles_.count) {
    tile_failure_ = {tile_messages::kNoTiles, {}, {}};
    return false;
  }
  return tiles_.OpenTileStreams(&tile_failure_);
}

void OutputRun::CheckRead(const TileLineStream& stream, bool read_ok) {
  if (read_ok || !tile_failure_.empty()) return;
  tile_failure_ = TileSet::ReadFailure(stream);
}

void OutputRun::ReadLine(int row, int column, std::string& line) {
  TileLineStream& stream = tiles_.Stream(row, column);
  CheckRead(stream, stream.ReadLine(line));
}

void OutputRun::SkipLines(int row, int column, int count) {
  TileLineStream& stream = tiles_.Stream(row, column);
  for (int i = 0; i < count; ++i) CheckRead(stream, stream.SkipLine());
}

void OutputRun::ReadRowLine(int row, std::string& row_line, bool test_flag) {
  row_line.clear();
  for (int c = 0; c < tiles_.columns; ++c) {
    // Stopping here leaves row_line with only the columns read so far.
    if (test_flag && !Going()) return;
    ReadLine(row, c, data_line_);
    AppendToRowLine(row_line, data_line_);
  }
}

void OutputRun::SkipRowLines(int row) {
  for (int c = 0; c < tiles_.columns; ++c) SkipLines(row, c, 1);
}

RunEnd OutputRun::End() {
  // A repeated call skips the clean-up and only works out the result again.
  if (started_ && !ended_) {
    host_.SetBusyState(false);
    tiles_.CloseTileStreams();
  }
  ended_ = true;
  if (!tile_failure_.empty()) return RunEnd::kTileFailed;
  return complete_ ? RunEnd::kComplete : RunEnd::kAborted;
}

int TileNamedBy(const TileSet& tiles, const std::string& output_path) {
  for (int i = 0; i < tiles.count; ++i) {
    if (SameFile(output_path, tiles.PathOf(i))) return i;
  }
  return -1;
}

}  // namespace tolven
