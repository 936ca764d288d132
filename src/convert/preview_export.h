// The preview picture of an export's grid: written as a PNG through a staged file, beside the
// export or alone.
#pragma once

#include "convert/export.h"
#include "grid/elevation_grid.h"
#include "preview/preview_image.h"

namespace tolven::convert {

// Whether this build writes previews (the Windows build has no libpng).
bool PreviewAvailable();

// Writes the picture of source to request.preview (source rewound first when rewind: the export
// read it already); the file takes the place of an older one only when complete. bands, when
// given, reads parts of a large grid at once. Sets outcome.facts.preview_summary when done.
ExportEnd WritePreview(const ExportRequest& request, grid::ElevationGridSource& source, bool rewind,
                       const preview::BandOpener& bands, ExportOutcome& outcome);

// The picture of source into request.preview_target (the windows' preview), as WritePreview
// makes it for the file. Builds with or without libpng have it.
ExportEnd KeepPreview(const ExportRequest& request, grid::ElevationGridSource& source,
                      const preview::BandOpener& bands, ExportOutcome& outcome);

}  // namespace tolven::convert
