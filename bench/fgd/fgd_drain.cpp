// fgd_drain: reads an FGD DEM mosaic row by row and throws the rows away, then prints the grid,
// the time and the most decoded points held at once. Run under /usr/bin/time for the peak.
//   fgd_drain [--resolution 5|10] [--step N] [--bbox LAT1,LON1,LAT2,LON2] [--threads N] PATH...
// --threads: the threads that decode meshes ahead of the rows (1 by default, as a part of a
// larger mosaic reads; an export takes every processor).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fgd/dem_mosaic.h"

int main(int argc, char** argv) {
  using namespace tolven;
  fgd::MosaicOptions options;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--resolution") == 0 && i + 1 < argc) {
      options.resolution_m = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--step") == 0 && i + 1 < argc) {
      options.step = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      options.decode_threads = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--bbox") == 0 && i + 1 < argc) {
      options.bbox = fgd::ParseLatLonBox(argv[++i]);
    } else {
      paths.emplace_back(argv[i]);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  UserMessage failure;
  std::unique_ptr<fgd::DemMosaic> mosaic = fgd::OpenDemMosaic(paths, options, &failure);
  if (mosaic == nullptr) {
    std::fprintf(stderr, "fgd_drain: %s %s %s\n", failure.text.c_str(), failure.path.c_str(),
                 failure.reason.c_str());
    return 1;
  }
  const double found =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const grid::GridGeometry& g = mosaic->geometry();
  std::vector<double> heights(g.columns);
  std::vector<grid::PointKind> kinds(g.columns);
  std::int64_t land = 0, sea = 0;
  double sum = 0;
  for (int r = 0; r < g.rows; ++r) {
    if (!mosaic->ReadRow(heights, kinds)) {
      failure = mosaic->Failure();
      std::fprintf(stderr, "fgd_drain: %s %s\n", failure.text.c_str(), failure.path.c_str());
      return 1;
    }
    for (int c = 0; c < g.columns; ++c) {
      if (kinds[c] == grid::PointKind::kLand) {
        ++land;
        sum += heights[c];
      }
      if (kinds[c] == grid::PointKind::kSea) ++sea;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "%zu meshes, %d rows x %d columns, land %lld sea %lld mean %.3f m, %.2f s (%.2f s to find "
      "the meshes), "
      "peak decoded %.1f MB\n",
      mosaic->meshes().size(), g.rows, g.columns, static_cast<long long>(land),
      static_cast<long long>(sea), land ? sum / land : 0.0, seconds, found,
      mosaic->peak_cells() * 4 / 1e6);
  return 0;
}
