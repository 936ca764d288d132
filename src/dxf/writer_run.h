// WriterRun: what both DXF surface writers do around their loops: the output run (busy state,
// tile streams, stop test), the buffered output and the frame of the file, so that the writers
// differ only in their loops.
#pragma once

#include "dxf/surface_writers.h"
#include "output/output_run.h"
#include "output/output_stream.h"

namespace tolven::dxf {

class WriterRun {
 public:
  WriterRun(OutputSink& sink, TileSet& tiles, OutputHost& host)
      : out_(sink, OutputStream::kWholeBuffers), run_(tiles, host) {
    out_.SetWaitHandler([&host] { host.PumpWhileWaiting(); });
  }

  // The output run's start, then the opening lines of the file. False when the tiles cannot be
  // opened; the run is then over: call Finish for the result.
  bool Start();

  // The loop test: Abort not pressed, no tile read failed and no write failed.
  bool Going() const { return run_.Going() && !out_.failed(); }

  void ReadRowLine(int row, std::string& row_line, bool test_flag) {
    run_.ReadRowLine(row, row_line, test_flag);
  }
  void SkipRowLines(int row) { run_.SkipRowLines(row); }
  void MarkComplete() { run_.MarkComplete(); }

  // Tells the output the size the file is heading for once done of total equal parts (strips,
  // vertex rows) are written (see EstimatedSize; the sink reserves the file's blocks up to there).
  void EstimateSize(long long done, long long total) {
    out_.ExpectSize(EstimatedSize(opening_bytes_, out_.bytes_accepted() - opening_bytes_,
                                  static_cast<double>(done), static_cast<double>(total)));
  }

  // Writes the closing lines (unless the tiles could not even be opened), flushes, then ends the
  // output run (idle, tiles closed); then says how the export ended.
  ExportResult Finish();

  OutputStream& out() { return out_; }

 private:
  OutputStream out_;
  OutputRun run_;
  std::uint64_t opening_bytes_ = 0;  // the file's opening lines
};

}  // namespace tolven::dxf
