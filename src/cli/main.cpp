// tolven-convert: batch conversion of elevation tiles to DXF on the same core as the dialog.
//
// main reads as the pipeline it runs: arguments, tile selection, tile headers, options, output
// file, writer, result. Every failure ends with one line on standard error and an exit status:
// 0 done, 1 failed or interrupted, 2 bad usage or refused input.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_arguments.h"
#include "cli/cli_text.h"
#include "cli/mesh_command.h"
#include "cli/terminal_host.h"
#include "dxf/dxf_lines.h"
#include "dxf/dxf_messages.h"
#include "dxf/surface_writers.h"
#include "options/conversion_options.h"
#include "output/output_run.h"
#include "output/output_sink.h"
#include "platform/command_line.h"
#include "platform/interrupts.h"
#include "text/cp932.h"
#include "text/message_text.h"
#include "text/terminal_text.h"
#include "tiles/row_line.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_selection.h"

#ifndef TOLVEN_VERSION
#define TOLVEN_VERSION "3.0"
#endif

namespace tolven::cli {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;

// What an interrupted export left: every file ends properly, but a polygon mesh declares its
// full size, so readers that build it may refuse a cut one.
std::string IncompleteNote(const ConversionOptions& options, const ExportResult& result) {
  if (options.surface_type != SurfaceType::kBezierMesh) {
    return "the DXF file is well formed but incomplete";
  }
  return "the DXF file ends properly, but its mesh is incomplete: " +
         std::to_string(result.written) + " of " + std::to_string(result.expected) +
         " vertices (CAD programs may refuse it)";
}

void PrintGrid(const TileSet& tiles, const TileHeaders& headers) {
  std::printf("%d rows x %d columns, %d tile%s\n", tiles.rows, tiles.columns, tiles.count,
              tiles.count == 1 ? "" : "s");
  for (int i = 0; i < tiles.count; ++i) {
    std::printf("row %d column %d  %s  %s\n", i / tiles.columns + 1, i % tiles.columns + 1,
                TerminalText(FileSystemTextToUtf8(tiles.names[i].view())).c_str(),
                TerminalText(Cp932ToUtf8(headers.map_names[i])).c_str());
  }
  std::printf("name: %s\n",
              TerminalText(Cp932ToUtf8(NameOptionFromMapName(headers.map_names[0]))).c_str());
}

int Run(const std::vector<std::string>& arguments) {
  if (IsMeshCommand(arguments)) return RunMeshCommand(arguments);  // --format and its options
  ParseResult parsed = ParseArguments(arguments);
  if (!parsed.error.empty()) {
    Fail(parsed.error);
    std::fprintf(stderr, "Try 'tolven-convert --help' for more information.\n");
    return kExitRefused;
  }
  if (!ToNativePaths(parsed.request.tiles, parsed.request.output)) return kExitRefused;
  const Request& request = parsed.request;
  if (request.mode == Mode::kHelp) {
    std::fputs(UsageText(MeshOutputsAvailable()).c_str(), stdout);
    return EndOfPrinting();
  }
  if (request.mode == Mode::kVersion) {
    std::printf("tolven-convert %s\n", TOLVEN_VERSION);
    return EndOfPrinting();
  }

  TileSelection selection = SelectTiles(request.tiles);
  if (!selection.accepted) {
    Fail(MessageLineUtf8(selection.refusal));
    return kExitRefused;
  }
  TileSet& tiles = selection.tiles;
  const TileHeaders headers = ReadTileHeaders(tiles);
  if (!headers.ok) {
    Fail(MessageLineUtf8(headers.error));
    return kExitFailed;
  }
  // A file that looks like no tile still converts as it reads; --strict refuses it instead.
  if (ReportTileDoubts(headers.warnings, request.strict) && request.strict) return kExitRefused;
  if (request.mode == Mode::kList) {
    PrintGrid(tiles, headers);
    return EndOfPrinting();
  }

  ConversionOptions options;
  options.surface_type = request.surface_type;
  options.density = request.density;
  if (!OptionTextToCp932("--ratio", request.ratio, &options.ratio) ||
      !OptionTextToCp932("--sea", request.sea_value, &options.sea_value)) {
    return kExitRefused;
  }
  if (request.name) {
    if (!OptionTextToCp932("--name", *request.name, &options.name)) return kExitRefused;
  } else {
    options.name = NameOptionFromMapName(headers.map_names[0]);
  }
  if (const OptionField invalid = FirstInvalidOption(options); invalid != OptionField::kNone) {
    // The dialog's own message; the sea value and the ratio are the checked options the command
    // line sets.
    Fail(Cp932ToUtf8(kInvalidOptionsMessage) +
         (invalid == OptionField::kRatio
              ? ": --ratio '" + request.ratio + "' (the coordinates would not be finite)"
              : ": --sea '" + request.sea_value + "'"));
    return kExitRefused;
  }
  if (dxf::LayerNameHasLineBreaks(options.name)) {
    std::fprintf(stderr,
                 "tolven-convert: warning: line breaks in the layer name are written as spaces\n");
  } else if (dxf::LayerNameHasControlBytes(options.name)) {
    std::fprintf(stderr,
                 "tolven-convert: warning: control characters in the layer name are "
                 "written as spaces\n");
  }

  // Writing over one of the tiles would destroy the data being read.
  if (request.output != "-") {
    if (const int tile = TileNamedBy(tiles, request.output); tile >= 0) {
      Fail(MessageLineUtf8(FileMessage(tile_messages::kOutputIsTile, tiles.PathOf(tile))));
      return kExitRefused;
    }
  }

  // Before the output is opened: a FIFO waits for its reader, and a stop ends the wait.
  TerminalHost::InstallSignalHandlers();
  UserMessage create_error;
  std::unique_ptr<FileSink> file =
      FileSink::Create(request.output, dxf_messages::kDxfFile, &create_error);
  if (file == nullptr) {
    Fail(platform::InterruptRequested() ? "interrupted; nothing was written"
                                        : MessageLineUtf8(create_error));
    return kExitFailed;
  }
  const std::string shown_output = request.output == "-" ? "standard output" : request.output;
  const bool show_bar = !request.quiet && isatty(STDERR_FILENO) == 1;
  const SurfaceKind& surface = SurfaceKindOf(options.surface_type);
  TerminalHost host(show_bar ? stderr : nullptr,
                    surface.progress_total(tiles.rows, tiles.columns, options.density),
                    [&file] { return file->bytes_written(); });

  ExportResult result = surface.write(*file, tiles, options, host);
  // A stop asked for while a pipe took no bytes ends the writes there, as an abort.
  if (result.status == ExportStatus::kWriteFailed && file->interrupted()) {
    result.status = ExportStatus::kAborted;
  }
  // A complete or interrupted file (well formed either way) takes the place of an older one;
  // after a failure the new file is removed and an older one stays as it was.
  if ((result.status == ExportStatus::kComplete || result.status == ExportStatus::kAborted) &&
      !file->interrupted()) {
    if (!file->Commit()) {
      Fail(MessageLineUtf8(file->Failure()));
      return kExitFailed;
    }
  } else {
    file->Discard();
  }

  switch (result.status) {
    case ExportStatus::kComplete:
      return kExitDone;
    case ExportStatus::kAborted:
      // Cut short in a pipe that took no more bytes, the file lacks its closing lines.
      Fail("interrupted; " +
           (file->interrupted() ? std::string("the DXF file is incomplete")
                                : IncompleteNote(options, result)) +
           ": " + shown_output);
      return kExitFailed;
    case ExportStatus::kWriteFailed:
      Fail(MessageLineUtf8(result.message));
      return kExitFailed;
    case ExportStatus::kTileFailed:
      Fail(MessageLineUtf8(result.message) +
           (file->in_place()
                ? " (the DXF file is incomplete: " + shown_output + ")"
                : " (nothing was written; an older " + shown_output + " is left as it was)"));
      return kExitFailed;
  }
  return kExitFailed;
}

}  // namespace
}  // namespace tolven::cli

int main(int argc, char** argv) {
  tolven::platform::UseUtf8Terminal();
  return tolven::cli::Run(tolven::platform::Utf8Arguments(argc, argv));
}
