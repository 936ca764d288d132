// The steps every export path shares: how an outcome records an end, a note, a text option.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "convert/export.h"

namespace tolven::convert {

// Ends outcome with message (UTF-8); returns the end for the caller to pass on.
inline ExportEnd End(ExportOutcome& outcome, ExportEnd end, std::string message) {
  outcome.end = end;
  outcome.message = std::move(message);
  return end;
}
inline ExportEnd Refused(ExportOutcome& outcome, std::string message) {
  return End(outcome, ExportEnd::kRefused, std::move(message));
}
inline ExportEnd Failed(ExportOutcome& outcome, std::string message) {
  return End(outcome, ExportEnd::kFailed, std::move(message));
}

// A text option of the request as the core's cp932 (as it stands when the request's texts are in
// cp932 already). False with *error when the text is not UTF-8 or cp932 cannot hold one of its
// characters, since writing '?' in its place would change the user's text.
bool OptionTextToCp932(const ExportRequest& request, const char* option, const std::string& text,
                       std::string* cp932, std::string* error);

// Records the doubts about the tiles' headers (files that look like no tile) as notes, one line
// each: warnings (such a file still converts as it reads), or with strict the reasons for
// refusing them. True when there was any.
bool NoteTileDoubts(ExportOutcome& outcome, const std::vector<UserMessage>& doubts, bool strict);

// The true-scale formats (the rows of grid rows): the inputs told apart and opened, placed in
// their zone and written. A build without them refuses every request.
ExportEnd RunTrueScaleExport(const ExportRequest& request, OutputHost& host,
                             ExportOutcome& outcome);

// FGD DEM input's part of a request: its options checked (those of 50 m tiles refused, inputs
// that are no FGD DEM data refused, the sea height read) into *fgd. False after recording the
// refusal in outcome.
bool FgdRequestOf(const ExportRequest& request, FgdRequest* fgd, ExportOutcome& outcome);

// Writes the grid of an FGD DEM mosaic (source, opened already: the mosaic OpenFgdSource gave, or
// a window of one, which is mosaic; layer its default layer name, input_files the files it was
// found in) as request.format to request.output: placed in request.crs (0: the JGD2011 zone of
// its centre) for the true-scale formats, as it is for the rasters.
ExportEnd WriteFgdSource(const ExportRequest& request, double sea_height,
                         grid::ElevationGridSource& source, const grid::ElevationGridSource& mosaic,
                         std::string layer, const std::vector<std::string>& input_files,
                         const preview::BandOpener& bands, OutputHost& host,
                         ExportOutcome& outcome);

// The tiles of layout opened as a grid source with the request's sea value, density and
// elevation rule, their headers read (doubts noted, refused with strict); *layer gets the layer
// name (--name, or the north-western tile's map name). nullptr after recording why in outcome.
std::unique_ptr<grid::TileGridSource> OpenTileSource(const ExportRequest& request,
                                                     grid::TileLayout layout, std::string* layer,
                                                     ExportOutcome& outcome);

// Writes a grid of 50 m tiles (source; inputs the tile files) as request.format to
// request.output, placed in request.crs (0: the Tokyo zone of its centre).
ExportEnd WriteTileSource(const ExportRequest& request, const std::vector<std::string>& inputs,
                          grid::ElevationGridSource& source, const std::string& layer,
                          OutputHost& host, ExportOutcome& outcome);

}  // namespace tolven::convert
