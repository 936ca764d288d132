// The preview of a build without libpng's header (the Windows cross build): a request for one is
// refused saying why, before the export starts (RunTrueScaleExport asks PreviewAvailable).
#include "convert/export_steps.h"
#include "convert/preview_export.h"

namespace tolven::convert {

bool PreviewAvailable() { return false; }

ExportEnd WritePreview(const ExportRequest&, grid::ElevationGridSource&, bool,
                       const preview::BandOpener&, ExportOutcome& outcome) {
  return Refused(outcome, "this build has no preview (--preview)");
}

}  // namespace tolven::convert
