// tolven-convert: batch conversion of elevation tiles to DXF on the same core as the dialog.
//
// main reads as the pipeline it runs: arguments into one export request, the export, its outcome
// shown. Every failure ends with one line on standard error and an exit status: 0 done, 1 failed
// or interrupted, 2 bad usage or refused input.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_arguments.h"
#include "cli/cli_text.h"
#include "cli/mesh_command.h"
#include "convert/export.h"
#include "convert/formats.h"
#include "platform/command_line.h"
#include "text/message_catalog.h"

#ifndef TOLVEN_VERSION
#define TOLVEN_VERSION "3.0"
#endif

namespace tolven::cli {
namespace {

constexpr int kExitRefused = 2;

int Run(const std::vector<std::string>& arguments) {
  if (IsMeshCommand(arguments)) return RunMeshCommand(arguments);  // --format and its options
  ParseResult parsed = ParseArguments(arguments);
  if (!parsed.error.empty()) {
    Fail(parsed.error);
    std::fputs(tolven::Tr("Try 'tolven-convert --help' for more information.\n"), stderr);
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
  if (request.mode == Mode::kFormats) {
    std::fputs(FormatsText().c_str(), stdout);
    return EndOfPrinting();
  }
  // An output whose extension names a true-scale format is written in it.
  if (const convert::Format* format = convert::FormatOfPath(request.output);
      request.mode == Mode::kConvert && format != nullptr &&
      format->input != convert::InputShape::kTileLines) {
    return RunMeshCommand(arguments);
  }

  convert::ExportRequest job;
  job.inputs = request.tiles;
  job.format = &convert::DialogDxf();
  job.output = request.output;
  job.list = request.mode == Mode::kList;
  job.density = request.density;
  job.sea_value = request.sea_value;
  job.name = request.name;
  job.strict = request.strict;
  job.surface_type = request.surface_type;
  job.ratio = request.ratio;
  return RunAndShowExport(job, request.quiet);
}

}  // namespace
}  // namespace tolven::cli

int main(int argc, char** argv) {
  tolven::platform::UseUtf8Terminal();
  tolven::SelectMessageLanguage();
  return tolven::cli::Run(tolven::platform::Utf8Arguments(argc, argv));
}
