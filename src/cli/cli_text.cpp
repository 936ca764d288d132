/*
 * Runs an export or a batch, tells the user how it went and turns the way it ended into the exit
 * status 0, 1 or 2. The two runners start the core, then report its notes, its message and a
 * summary through Fail, so even good news goes to standard error. Standard output is kept for
 * listings, and EndOfPrinting checks that these were really written. ToNativePaths converts the
 * file names to the form the system takes.
 */
#include "cli/cli_text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/terminal_host.h"
#include "convert/fgd_input.h"
#include "platform/command_line.h"
#include "text/cp932.h"
#include "text/message_catalog.h"
#include "text/message_pattern.h"
#include "text/message_text.h"
#include "text/terminal_text.h"

namespace tolven::cli {

// Neither ends the program nor sets a status; notes and success summaries are printed through it
// too.
void Fail(const std::string& line) {
  std::fprintf(stderr, "tolven-convert: %s\n", TerminalText(line).c_str());
}

std::string TerminalLines(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    // Each line goes through TerminalText on its own, and the line breaks are added back here.
    // With no newline left, end is npos and substr takes the rest; the break must come before
    // remove_prefix, where npos + 1 would be 0 and the loop would not end.
    const std::size_t end = text.find('\n');
    shown += TerminalText(text.substr(0, end));
    if (end == std::string_view::npos) break;
    shown += '\n';
    text.remove_prefix(end + 1);
  }
  return shown;
}

namespace {

// A length in metres as short as it is exact to the millimetre ("12000", "-12000.5").
std::string Metres(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  // The decimal point stops the stripping, so the zeros of the whole part stay: 12000.000 loses
  // three zeros, then the point. A tiny negative such as -0.0001 is printed as -0.000, shrinks to
  // -0 and is returned as 0.
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  if (shown.back() == '.') shown.pop_back();
  return shown == "-0" ? "0" : shown;
}

// The tiles' listing: the rectangle, each tile with its map name, and either the missing tiles
// (the true-scale options' listing) or the layer name a conversion takes (the dialog's DXF).
void PrintTileListing(const convert::TileListing& listing, bool dialog_dxf) {
  const int present = listing.rows * listing.columns - listing.missing;
  const std::string rows = std::to_string(listing.rows);
  const std::string columns = std::to_string(listing.columns);
  const std::string tiles = std::to_string(present);
  std::fputs((present == 1 ? Tr("%s rows x %s columns, %s tile", {rows, columns, tiles})
                           : Tr("%s rows x %s columns, %s tiles", {rows, columns, tiles}))
                 .c_str(),
             stdout);
  if (listing.missing > 0)
    std::fputs(Tr(", %s missing (read as sea)", {std::to_string(listing.missing)}).c_str(), stdout);
  std::printf("\n");
  // The cells lie row by row and are numbered from 1 for the reader: with 3 columns, i = 4 is row
  // 2 column 2. The vector must hold rows * columns entries, missing tiles included.
  for (int i = 0; i < listing.rows * listing.columns; ++i) {
    const convert::TileListing::Cell& cell = listing.cells[static_cast<std::size_t>(i)];
    std::fputs(Tr("row %s column %s  ", {std::to_string(i / listing.columns + 1),
                                         std::to_string(i % listing.columns + 1)})
                   .c_str(),
               stdout);
    if (!cell.missing_mesh.empty()) {
      std::fputs(Tr("%s missing\n", {cell.missing_mesh}).c_str(), stdout);
      continue;
    }
    // The two names arrive in different encodings, the file system's and cp932, so each has its
    // own conversion to UTF-8.
    std::printf("%s  %s\n", TerminalText(FileSystemTextToUtf8(cell.file_name)).c_str(),
                TerminalText(Cp932ToUtf8(cell.map_name)).c_str());
  }
  if (dialog_dxf) {
    std::fputs(Tr("name: %s\n", {TerminalText(Cp932ToUtf8(listing.layer))}).c_str(), stdout);
  }
}

}  // namespace

int RunAndShowExport(const convert::ExportRequest& request, bool quiet) {
  // Ctrl-C stops reading and writing alike; a listing of 50 m tiles reads nothing that long.
  if (!request.list ||
      std::any_of(request.inputs.begin(), request.inputs.end(),
                  [](const std::string& input) { return convert::IsFgdInput(input); })) {
    TerminalHost::InstallSignalHandlers();
  }
  // With standard error redirected, no bar is drawn into the log.
  const bool show_bar = !quiet && !request.list && isatty(STDERR_FILENO) == 1;
  TerminalHost host(show_bar ? stderr : nullptr);
  const convert::ExportOutcome outcome = convert::RunExport(request, host);
  // The core's English texts (PROJ's and the datum grids' messages) in the locale's language.
  for (const std::string& note : outcome.notes) Fail(ShownInLanguage(note));
  // Any end other than done or failed counts as refused input and gives 2.
  int status = outcome.end == convert::ExportEnd::kDone     ? 0
               : outcome.end == convert::ExportEnd::kFailed ? 1
                                                            : 2;
  // The status is not asked: a listing that was made is printed even if the run did not end well,
  // and the message follows it.
  if (request.list && (outcome.tile_listing || !outcome.fgd_listing.empty())) {
    // The listing names the files found: their names reach the terminal escaped, as on
    // standard error.
    if (outcome.tile_listing) {
      PrintTileListing(*outcome.tile_listing,
                       request.format->input == convert::InputShape::kTileLines);
    } else {
      std::fputs(TerminalLines(outcome.fgd_listing).c_str(), stdout);
    }
    if (EndOfPrinting() != 0) return 1;
  }
  if (!outcome.message.empty()) Fail(ShownInLanguage(outcome.message));
  if (status == 0 && !request.list && !quiet &&
      request.format->input != convert::InputShape::kTileLines) {
    if (!request.output.empty()) Fail(ExportSummary(outcome.facts));
    if (!outcome.facts.preview_summary.empty()) {
      // The span points at this variable, so it needs a name that outlives the call. The pattern
      // is filled first and ShownInLanguage then gets the whole line.
      const std::string_view summary = outcome.facts.preview_summary;
      Fail(ShownInLanguage(FillHoles(N_("preview: %s"), std::span(&summary, 1))));
    }
  }
  return status;
}

int RunAndShowSplit(const convert::SplitRequest& request, bool quiet) {
  TerminalHost::InstallSignalHandlers();
  const bool show_bar = !quiet && isatty(STDERR_FILENO) == 1;
  BatchBar bar(show_bar ? stderr : nullptr);
  const convert::SplitOutcome outcome =
      convert::RunSplitExport(request, [&bar](const convert::SplitProgress& progress, bool final) {
        bar.Show(progress.files_done, progress.files, progress.points_done, progress.points, final);
      });
  for (const std::string& note : outcome.notes) Fail(note);
  // A refused batch ends here, before any report on single files.
  if (outcome.end == convert::ExportEnd::kRefused) {
    Fail(outcome.message);
    return 2;
  }
  if (!outcome.message.empty()) Fail(outcome.message);
  for (const convert::SplitFile& file : outcome.files) {
    if (file.state != convert::SplitState::kFailed) continue;
    // Refused by its notes alone (--strict), which were said above.
    const std::string why =
        file.outcome.message.empty() ? Tr("not written (see above)") : file.outcome.message;
    Fail(file.mesh_code + ": " + why);
  }
  // What is left over was never begun. With 10 files, 4 written, 1 skipped and 2 failed, 3 were
  // not started, and an interrupted batch reports 4 written and 5 not written.
  const int not_started =
      static_cast<int>(outcome.files.size()) - outcome.written - outcome.skipped - outcome.failed;
  if (outcome.interrupted) {
    Fail(
        Tr("interrupted: %s written, %s not written (a file under way is left out; run again "
           "with --skip-existing to go on)",
           {std::to_string(outcome.written), std::to_string(outcome.failed + not_started)}));
  }
  if (outcome.failed > 0 && !outcome.interrupted) {
    Fail(Tr("%s of %s outputs failed",
            {std::to_string(outcome.failed), std::to_string(outcome.files.size())}));
  }
  // Quiet drops only this closing tally; failures and an interruption are still reported above.
  if (!quiet && !outcome.interrupted) {
    Fail(Tr("split into %s: %s written, %s skipped, %s failed",
            {request.request.output, std::to_string(outcome.written),
             std::to_string(outcome.skipped), std::to_string(outcome.failed)}));
  }
  return outcome.end == convert::ExportEnd::kDone ? 0 : 1;
}

std::string ExportSummary(const convert::ExportFacts& facts) {
  std::string line = Tr("wrote %s: %s bytes",
                        {facts.output == "-" ? std::string(Tr("standard output")) : facts.output,
                         Grouped(static_cast<long long>(facts.bytes))});
  if (facts.points > 0) {
    const std::string points = Grouped(facts.points);
    line +=
        facts.points_at_most ? Tr(", at most %s points", {points}) : Tr(", %s points", {points});
  }
  if (facts.faces > 0) {
    const std::string faces = Grouped(facts.faces);
    // An epsg_code of 0 means the output has no reference system: its count is called faces, and
    // the code and origin are left out.
    if (facts.epsg_code != 0) {
      line += facts.faces_at_most ? Tr(", at most %s triangles", {faces})
                                  : Tr(", %s triangles", {faces});
    } else {
      line += facts.faces_at_most ? Tr(", at most %s faces", {faces}) : Tr(", %s faces", {faces});
    }
  }
  if (facts.epsg_code != 0) {
    line += Tr(", EPSG:%s", {std::to_string(facts.epsg_code)});
    if (!facts.crs_name.empty()) line += " (" + facts.crs_name + ")";
    line += Tr(", origin %s", {Metres(facts.origin.east) + "," + Metres(facts.origin.north)});
  }
  if (!facts.surface.empty()) line += Tr("; %s", {facts.surface});
  return line;
}

std::string FormatsText() {
  std::string text = Tr("FORMAT     EXTENSION  WRITES\n");
  for (const convert::Format& format : convert::Formats()) {
    std::string names = format.name.empty() ? std::string("(none)") : std::string(format.name);
    if (!format.alias.empty()) names += ", " + std::string(format.alias);
    std::string row = names;
    // Pads to the 11 characters of the heading's columns but always adds at least one space: a
    // 3-letter name fills up to 11, a 12-letter one becomes 13 and shifts the row without touching
    // the extension.
    row.resize(std::max<std::size_t>(row.size() + 1, 11), ' ');
    std::string extension(1, '.');
    extension += format.extension;
    extension.resize(std::max<std::size_t>(extension.size() + 1, 11), ' ');
    text += row + extension + std::string(format.writes) + "\n";
  }
  text +=
      Tr("Without --format the output's extension names the format; a .dxf file, standard output\n"
         "and any other name take the dialog's DXF.\n");
  return text;
}

int EndOfPrinting() {
  // Output is buffered, so an error may show only at the flush; ferror also catches one from an
  // earlier print. In that case errno may be 0 by now, and EIO stands in for it below.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int error = errno;
  // A reader that has seen enough (`--list ... | head`) closed the pipe: the listing ends there
  // quietly, as it would by the signal where it is not caught.
  if (error == EPIPE) return 1;
  Fail(Tr("cannot write to standard output: %s", {std::strerror(error != 0 ? error : EIO)}));
  return 1;
}

// Converts in place and stops at the first name that fails, so after false some inputs are already
// native and others are not. An empty output and - are not paths and stay as they are.
bool ToNativePaths(std::vector<std::string>& inputs, std::string& output) {
  auto convert = [](std::string& path) {
    std::string native;
    if (platform::NativePath(path, &native)) {
      path = std::move(native);
      return true;
    }
    Fail(Tr("'%s': the system's code page cannot hold this file name", {path}));
    return false;
  };
  for (std::string& input : inputs) {
    if (!convert(input)) return false;
  }
  return output.empty() || output == "-" || convert(output);
}

}  // namespace tolven::cli
