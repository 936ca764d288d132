/*
 * Reads the preview width from text and turns an elevation grid into a PNG. The picture is
 * rendered completely in memory before the output is created, so a failure or stop while rendering
 * leaves the output path untouched. From there the data goes through the PNG writer into a file
 * sink, which ends in either Commit or Discard. Each failure is reported through Fail and returned
 * as status 1.
 */
#include "cli/preview_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cli/cli_text.h"
#include "cli/terminal_host.h"
#include "mesh/mesh_messages.h"
#include "output/output_sink.h"
#include "platform/interrupts.h"
#include "preview/png_writer.h"
#include "text/message_text.h"

namespace tolven::cli {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;

}  // namespace

std::string ApplyPreviewSize(const std::string& value, PreviewRequest* request) {
  const std::string refusal = "--preview-size must be a width in pixels, 1 to " +
                              std::to_string(preview::kMaxWidth) + ", not '" + value + "'";
  // Five characters at most keep width at or below 99999, so the loop cannot overflow an int.
  // Leading zeros count: "00800" gives 800, while "000800" is refused.
  if (value.empty() || value.size() > 5) return refusal;
  int width = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return refusal;
    width = width * 10 + (c - '0');
  }
  if (width < 1 || width > preview::kMaxWidth) return refusal;
  request->width = width;
  request->width_given = true;
  return "";
}

int WritePreviewFile(const PreviewRequest& request, grid::ElevationGridSource& source, bool rewind,
                     const preview::BandOpener& bands) {
  if (rewind && !source.Rewind()) {
    const UserMessage failure = source.Failure();
    Fail("--preview: " + (failure.empty() ? std::string("the grid cannot be read again")
                                          : MessageLineUtf8(failure)));
    return kExitFailed;
  }
  // Must come before rendering, because stop_requested below polls the flag that these handlers
  // set.
  TerminalHost::InstallSignalHandlers();
  preview::PreviewOptions options;
  options.width = request.width;
  // For comparisons with other programs' hillshades: the shading alone.
  if (const char* layers = std::getenv("TOLVEN_PREVIEW_LAYERS");
      layers != nullptr && std::strcmp(layers, "shade") == 0) {
    options.layers = preview::Layers::kShadeOnly;
  }
  options.stop_requested = [] { return platform::InterruptRequested(); };
  preview::PreviewResult result = preview::MakePreview(source, options, bands);
  // The second test catches a stop that arrived after the last poll, when the picture may already
  // be finished.
  if (result.status == preview::PreviewStatus::kStopped || platform::InterruptRequested()) {
    Fail("interrupted; no preview was written");
    return kExitFailed;
  }
  if (result.status != preview::PreviewStatus::kDone) {
    Fail(MessageLineUtf8(result.message));
    return kExitFailed;
  }
  // Before the file is opened: a FIFO waits for its reader, and a stop ends the wait.
  UserMessage create_error;
  std::unique_ptr<FileSink> file =
      FileSink::Create(request.path, mesh_messages::kMeshFile, &create_error);
  if (file == nullptr) {
    Fail(platform::InterruptRequested() ? "interrupted; no preview was written"
                                        : MessageLineUtf8(create_error));
    return kExitFailed;
  }
  std::string png_error;
  const bool written = preview::WritePng(result.image, *file, &png_error);
  // The order matters: Commit runs only after a complete encoding with no stop pending, and a
  // failed Commit falls through to Discard.
  if (written && !platform::InterruptRequested() && file->Commit()) {
    if (!request.quiet) {
      std::fprintf(stderr, "tolven-convert: preview: %s\n",
                   preview::SummaryLine(result.image).c_str());
    }
    return kExitDone;
  }
  file->Discard();
  // Interruption is tested first because it may itself have caused the write error. With png_error
  // empty, the reason comes from the sink.
  if (platform::InterruptRequested() || file->interrupted()) {
    Fail(std::string("interrupted; ") +
         (file->in_place() ? "the preview is incomplete" : "no preview was written"));
  } else if (!png_error.empty()) {
    Fail(png_error);
  } else {
    Fail(MessageLineUtf8(file->Failure()));
  }
  return kExitFailed;
}

}  // namespace tolven::cli
