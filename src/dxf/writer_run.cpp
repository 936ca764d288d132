#include "dxf/writer_run.h"

#include "dxf/dxf_lines.h"
#include "tiles/row_line.h"
#include "tiles/tile_messages.h"

namespace tolven::dxf {

WriterRun::WriterRun(OutputSink& sink, TileSet& tiles, const ConversionOptions& options,
                     OutputHost& host)
    : out_(sink), tiles_(tiles), options_(options), host_(host) {}

WriterRun::~WriterRun() {
  // Finish is always called; this only guards an early return added by a later change.
  if (started_ && !finished_) {
    host_.SetBusyState(false);
    tiles_.CloseTileStreams();
  }
}

bool WriterRun::Start() {
  host_.SetBusyState(true);
  host_.SetProcessingFlag(1);
  started_ = true;
  if (tiles_.count < 1 || tiles_.rows < 1 || tiles_.columns < 1 ||
      tiles_.rows * tiles_.columns > tiles_.count) {
    tile_failure_ = {tile_messages::kNoTiles, {}, {}};
    stopped_ = true;
    return false;
  }
  if (!tiles_.OpenTileStreams(&tile_failure_)) {
    stopped_ = true;
    return false;
  }
  out_.Append(kOpeningLines);
  return true;
}

void WriterRun::CheckRead(const TileLineReader& stream, bool read_ok) {
  if (read_ok || stopped_) return;
  tile_failure_ = TileSet::ReadFailure(stream);
  stopped_ = true;
}

void WriterRun::ReadRowLine(int row, std::string& row_line, bool test_flag) {
  row_line.clear();
  for (int c = 0; c < tiles_.columns; ++c) {
    if (test_flag && !Going()) return;
    TileLineReader& stream = tiles_.Stream(row, c);
    CheckRead(stream, stream.ReadLine(data_line_));
    AppendToRowLine(row_line, data_line_);
  }
}

void WriterRun::SkipRowLines(int row) {
  for (int c = 0; c < tiles_.columns; ++c) {
    TileLineReader& stream = tiles_.Stream(row, c);
    CheckRead(stream, stream.SkipLine());
  }
}

ExportResult WriterRun::Finish() {
  const bool opened = tiles_.streams_open();
  // A file whose tiles could not even be opened stays empty: there is nothing to frame.
  if (opened) out_.Append(kClosingLines);
  out_.Flush();
  host_.SetBusyState(false);
  tiles_.CloseTileStreams();
  finished_ = true;

  ExportResult result;
  if (out_.failed()) {
    result.status = ExportStatus::kWriteFailed;
    result.message = out_.sink_failure();
  } else if (!tile_failure_.empty()) {
    result.status = ExportStatus::kTileFailed;
    result.message = tile_failure_;
  } else if (!complete_) {
    result.status = ExportStatus::kAborted;
  }
  return result;
}

}  // namespace tolven::dxf
