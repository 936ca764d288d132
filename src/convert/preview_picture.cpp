// The preview picture kept in memory for a window to show: the picture the command line's
// --preview writes, made the same way, without the PNG.
#include "convert/export_steps.h"
#include "convert/preview_export.h"
#include "text/message_text.h"

namespace tolven::convert {

ExportEnd KeepPreview(const ExportRequest& request, grid::ElevationGridSource& source,
                      const preview::BandOpener& bands, ExportOutcome& outcome) {
  PreviewTarget& target = *request.preview_target;
  target.rows_total.store(source.geometry().rows, std::memory_order_relaxed);
  preview::PreviewOptions options;
  options.width = request.preview_width;
  options.stop_requested = target.stop_requested;
  options.rows_read = &target.rows_read;
  preview::PreviewResult result = preview::MakePreview(source, options, bands);
  if (result.status == preview::PreviewStatus::kStopped) return Failed(outcome, "stopped");
  if (result.status != preview::PreviewStatus::kDone)
    return Failed(outcome, MessageLineUtf8(result.message));
  outcome.facts.preview_summary = preview::SummaryLine(result.image);
  target.image = std::move(result.image);
  return End(outcome, ExportEnd::kDone, "");
}

}  // namespace tolven::convert
