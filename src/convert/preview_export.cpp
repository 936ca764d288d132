/*
 * Draws an export's grid and saves the picture as a PNG. The image is finished in memory before
 * the file sink is created, so a drawing that fails or is stopped never touches the output path.
 * The encoded PNG then goes through the sink, which is committed on success and discarded
 * otherwise.
 */
#include "convert/preview_export.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "convert/export_steps.h"
#include "mesh/mesh_messages.h"
#include "output/output_sink.h"
#include "platform/interrupts.h"
#include "preview/png_writer.h"
#include "text/message_pattern.h"
#include "text/message_text.h"

namespace tolven::convert {

bool PreviewAvailable() { return true; }

ExportEnd WritePreview(const ExportRequest& request, grid::ElevationGridSource& source, bool rewind,
                       const preview::BandOpener& bands, ExportOutcome& outcome) {
  // Without rewind the source is read from where it stands. A source that gives no reason for
  // failing gets a general one.
  if (rewind && !source.Rewind()) {
    const UserMessage failure = source.Failure();
    return Failed(outcome, FillHoles(N_("--preview: %s"),
                                     {failure.empty() ? N_("the grid cannot be read again")
                                                      : MessageLineUtf8(failure)}));
  }
  preview::PreviewOptions options;
  options.width = request.preview_width;
  // For comparisons with other programs' hillshades: the shading alone.
  if (const char* layers = std::getenv("TOLVEN_PREVIEW_LAYERS");
      layers != nullptr && std::strcmp(layers, "shade") == 0) {
    options.layers = preview::Layers::kShadeOnly;
  }
  options.stop_requested = [] { return platform::InterruptRequested(); };
  preview::PreviewResult result = preview::MakePreview(source, options, bands);
  // Asked again here because a stop can arrive just after the drawing ends; tested before the
  // status so that it is reported ahead of another failure.
  if (result.status == preview::PreviewStatus::kStopped || platform::InterruptRequested())
    return Failed(outcome, "interrupted; no preview was written");
  if (result.status != preview::PreviewStatus::kDone)
    return Failed(outcome, MessageLineUtf8(result.message));
  UserMessage create_error;
  std::unique_ptr<FileSink> file =
      FileSink::Create(request.preview, mesh_messages::kMeshFile, &create_error);
  if (file == nullptr) {
    // A stop while the file waited (a FIFO without its reader) is what ended it.
    return Failed(outcome, platform::InterruptRequested() ? "interrupted; no preview was written"
                                                          : MessageLineUtf8(create_error));
  }
  std::string png_error;
  const bool written = preview::WritePng(result.image, *file, &png_error);
  // Commit comes last in the chain, so it runs only for a fully written PNG with no stop pending;
  // if it fails, control falls to the discard below.
  if (written && !platform::InterruptRequested() && file->Commit()) {
    outcome.facts.preview_summary = preview::SummaryLine(result.image);
    return End(outcome, ExportEnd::kDone, "");
  }
  file->Discard();
  // The sink may have noticed the stop itself. Only a file written in place can be left partly
  // written.
  if (platform::InterruptRequested() || file->interrupted()) {
    return Failed(outcome, file->in_place() ? N_("interrupted; the preview is incomplete")
                                            : N_("interrupted; no preview was written"));
  }
  // An empty png_error means the encoder named no cause, so the sink's own failure is reported.
  if (!png_error.empty()) return Failed(outcome, png_error);
  return Failed(outcome, MessageLineUtf8(file->Failure()));
}

}  // namespace tolven::convert
