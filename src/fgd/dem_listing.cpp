// --list: what the given FGD DEM files hold, before anything is written.
#include <cstdio>
#include <string_view>

#include "fgd/dem_mosaic.h"
#include "text/cp932.h"

namespace tolven::fgd {
namespace {

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// A name or message as one line of the listing: control bytes (a line break, ESC, BEL in a file
// name) written as \xHH, as the terminal text of the messages shows them. In cp932 they are
// never part of a two-byte character.
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      line += escape;
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

std::string ListDemInputs(const std::vector<std::string>& paths, const MosaicOptions& options,
                          UserMessage* failure, FailureKind* kind) {
  FailureKind local_kind = FailureKind::kRefused;
  if (kind == nullptr) kind = &local_kind;
  DemInputs inputs;
  if (!FindDemInputs(paths, &inputs, failure, kind, options.stop_requested)) return {};
  *kind = FailureKind::kRefused;
  const DemInputs found = inputs;
  // Meshes that cannot make one grid (mixed datums, a box beside them) are still described, so
  // that the listing shows why; the refusal follows them and is the failure.
  UserMessage refusal;
  std::unique_ptr<DemMosaic> mosaic = DemMosaic::Create(std::move(inputs), options, &refusal);
  const std::vector<FoundDem>& meshes = mosaic != nullptr ? mosaic->meshes() : found.dems;

  std::string text;
  std::int64_t cells = 0;
  std::int64_t no_data = 0;
  DemOpener opener(options.stop_requested);
  for (const FoundDem& dem : meshes) {
    const DemHeader& h = dem.header;
    std::unique_ptr<ByteStream> stream = opener.Open(dem.location, failure);
    if (stream == nullptr) {
      *kind = opener.failure_kind();
      return {};
    }
    DemGrid grid;
    if (!ReadDem(*stream, dem.location.DisplayName(), &grid, failure, kind, options.stop_requested))
      return {};
    const std::int64_t empty = grid.NoDataCells();
    cells += static_cast<std::int64_t>(grid.cells.size());
    no_data += empty;
    text += h.mesh_code + "  " + h.TypeName() + "  " + h.dev_date + "  " + DatumName(h.datum) +
            "  " + std::to_string(h.columns) + " x " + std::to_string(h.rows) + "  start " +
            std::to_string(grid.start_x) + " " + std::to_string(grid.start_y) + "  " +
            std::to_string(grid.tuples) + " tuples  no data " +
            Format("%.1f%%", 100.0 * static_cast<double>(empty) / grid.cells.size()) + "  " +
            OneLine(FileSystemTextToCp932(dem.location.DisplayName())) + "\n   ";
    for (int t = 0; t < kDemPointTypeCount; ++t) {
      if (grid.type_counts[t] == 0) continue;
      text += ' ';
      text += Utf8ToCp932(DemPointTypeName(static_cast<DemPointType>(t)));
      text += ' ';
      text += std::to_string(grid.type_counts[t]);
    }
    text += "\n";
  }
  const auto& skipped = found.skipped;
  if (mosaic == nullptr) {
    text = std::to_string(meshes.size()) + " mesh" + (meshes.size() == 1 ? "" : "es") + "\n" +
           text + "refused: " + OneLine(refusal.text) + "\n";
    for (const std::string& line : skipped) text += "skipped: " + OneLine(line) + "\n";
    *failure = refusal;
    return text;
  }
  const grid::GridGeometry& g = mosaic->geometry();
  std::string head = std::to_string(meshes.size()) + " mesh" + (meshes.size() == 1 ? "" : "es") +
                     ", datum " + DatumName(g.datum) + "\n";
  text = head + text;
  text += "grid: " + std::to_string(g.rows) + " rows x " + std::to_string(g.columns) +
          " columns at " + std::to_string(mosaic->resolution_m()) + " m" +
          (options.step > 1 ? std::string(" every ") + std::to_string(options.step) + " points"
                            : std::string()) +
          Format(", %.2f\" apart, centres from %.6f N %.6f E to %.6f N", g.lat_step * 3600,
                 g.north_lat, g.west_lon, g.south_lat()) +
          Format(" %.6f E\n", g.east_lon());
  text += "no data in the meshes: " +
          Format("%.1f%%", cells == 0 ? 0.0 : 100.0 * static_cast<double>(no_data) / cells) + "\n";
  for (const std::string& line : mosaic->duplicates()) text += "left out: " + OneLine(line) + "\n";
  for (const std::string& line : skipped) text += "skipped: " + OneLine(line) + "\n";
  return text;
}

}  // namespace tolven::fgd
