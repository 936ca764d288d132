#include "dxf/writer_run.h"

#include "dxf/dxf_lines.h"

namespace tolven::dxf {

bool WriterRun::Start() {
  if (!run_.Start()) return false;
  out_.Append(kOpeningLines);
  opening_bytes_ = out_.bytes_accepted();
  return true;
}

ExportResult WriterRun::Finish() {
  // A file whose tiles could not even be opened stays empty: there is nothing to frame.
  if (run_.tiles_open()) out_.Append(kClosingLines);
  out_.Flush();
  const RunEnd end = run_.End();

  ExportResult result;
  if (out_.failed()) {
    result.status = ExportStatus::kWriteFailed;
    result.message = out_.failure();
  } else if (end == RunEnd::kTileFailed) {
    result.status = ExportStatus::kTileFailed;
    result.message = run_.tile_failure();
  } else if (end == RunEnd::kAborted) {
    result.status = ExportStatus::kAborted;
  }
  return result;
}

}  // namespace tolven::dxf
