// WriterRun: what both surface writers do around their loops (busy state, tile streams, the
// frame of the file, the stop test and the result), so that they differ only in their loops.
#pragma once

#include <string>

#include "dxf/output_buffer.h"
#include "dxf/surface_writers.h"

namespace tolven::dxf {

class WriterRun {
 public:
  WriterRun(OutputSink& sink, TileSet& tiles, const ConversionOptions& options, OutputHost& host);
  ~WriterRun();
  WriterRun(const WriterRun&) = delete;
  WriterRun& operator=(const WriterRun&) = delete;

  // Busy state running, ProcessingFlag 1, the tile streams opened. False when the tiles cannot
  // be opened (or there are none); the run is then over: call Finish for the result.
  bool Start();

  // The loop test: Abort not pressed, no write failed, no tile read failed.
  bool Going() const { return host_.ProcessingFlag() == 1 && !stopped_ && !out_.failed(); }

  // Reads the next data line of every tile of tile row `row`, west to east, joining them into
  // row_line (which is emptied first). With test_flag, stops joining once Going() is false.
  void ReadRowLine(int row, std::string& row_line, bool test_flag);
  // Reads and drops the next data line of every tile of tile row `row`, west to east.
  void SkipRowLines(int row);

  // Called by a writer whose loops ran to their end, so an Abort in the very last pump does not
  // make a complete file look aborted.
  void MarkComplete() { complete_ = true; }

  // Writes the closing lines (unless the output already failed), flushes, clears the busy state
  // and closes the tile streams, in that order; then says how the export ended.
  ExportResult Finish();

  OutputBuffer& out() { return out_; }
  OutputHost& host() { return host_; }
  const TileSet& tiles() const { return tiles_; }
  const ConversionOptions& options() const { return options_; }

 private:
  void CheckRead(const TileLineReader& stream, bool read_ok);

  OutputBuffer out_;
  TileSet& tiles_;
  const ConversionOptions& options_;
  OutputHost& host_;
  std::string data_line_;
  bool started_ = false;
  bool finished_ = false;
  bool stopped_ = false;
  bool complete_ = false;
  UserMessage tile_failure_;
};

}  // namespace tolven::dxf
