// --preview OUT.png and --preview-size WIDTH of tolven-convert: the shaded-relief picture of the
// grid an export reads, written as a PNG through a staged file.
#pragma once

#include <string>

#include "grid/elevation_grid.h"
#include "preview/preview_image.h"

namespace tolven::cli {

struct PreviewRequest {
  std::string path;  // empty: no preview; "-" standard output
  int width = preview::kDefaultWidth;
  bool width_given = false;
  bool quiet = false;  // no summary line on standard error
};

// Parses --preview-size's value into request->width: decimal digits only, 1 to 16384. An error
// text for the usage line, or "".
std::string ApplyPreviewSize(const std::string& value, PreviewRequest* request);

// Writes the picture of source to request.path (rewound first when rewind: an export read it
// already); the file takes the place of an older one only when complete. bands, when given,
// reads parts of a large grid at once. Prints the grid's summary line on standard error unless
// quiet. Returns the exit status: 0 done, 1 failed or interrupted, 2 refused.
int WritePreviewFile(const PreviewRequest& request, grid::ElevationGridSource& source, bool rewind,
                     const preview::BandOpener& bands = {});

}  // namespace tolven::cli
