// tin_bench: simplifies height grids with tolven_tin and prints triangles, points, the largest
// error, wall time, threads and peak memory; makes the grids bench/tin_bench.sh compares against
// another simplifier.
//   tin_bench --make DIR             writes DIR/NAME.f32 (float32 rows) and DIR/NAME.size ("C R")
//                                    for the grids ridge (samples/ridge-2x2, 400 x 400), dem10b
//                                    (the DEM10B sample, 1125 x 750), ridge2000 (ridge upsampled
//                                    bilinearly to 2000 x 2000); synth8193 comes from --synthetic
//   tin_bench --synthetic N DIR      writes DIR/synthN.f32: N x N points of fractal terrain
//   tin_bench --grid DIR/NAME --bound B [--threads T] [--tile S] [--whole]
//                                    (without --tile: tin::SuggestedTileSize)
//                                    one run: whole (one tile, on this thread) or tiled
//   ... --cancel-after S             asks the run to stop S seconds in and prints how long it
//                                    took to stop (whole: Simplify returns; tiled: the
//                                    simplifier is gone)
//   tin_bench --stream-synthetic N[xM] --bound B --threads T --tile S
//                                    one tiled run over N rows of M (default N) points made on
//                                    the fly: peak memory is the simplifier's alone
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "grid/tile_grid_source.h"
#include "tin/tin.h"
#ifdef TOLVEN_BENCH_FGD
#include "fgd/dem_mosaic.h"
#endif

namespace {

using namespace tolven;

// Heights lie row by row: the point at row r, column c is heights[r * columns + c].
struct Grid {
  int rows = 0;
  int columns = 0;
  std::vector<float> heights;
};

// Takes the process's high-water mark from the kernel, given in kB: 204800 there becomes 200.0. It
// covers everything the process has held so far, a loaded grid included, and is 0 where the file
// or the line is missing.
double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0.0;
}

// Reads an elevation source whole; no-data points become 0 m (the other simplifier has no
// notion of them), sea points keep the source's sea height.
bool ReadSource(grid::ElevationGridSource& source, Grid* grid) {
  const grid::GridGeometry& g = source.geometry();
  grid->rows = g.rows;
  grid->columns = g.columns;
  // The cast comes before the multiplication so that the product is worked out in size_t and not
  // in int.
  grid->heights.resize(static_cast<std::size_t>(g.rows) * g.columns);
  std::vector<double> heights(g.columns);
  std::vector<grid::PointKind> kinds(g.columns);
  for (int r = 0; r < g.rows; ++r) {
    if (!source.ReadRow(heights, kinds)) {
      std::fprintf(stderr, "tin_bench: %s\n", source.Failure().text.c_str());
      return false;
    }
    for (int c = 0; c < g.columns; ++c) {
      grid->heights[static_cast<std::size_t>(r) * g.columns + c] =
          kinds[c] == grid::PointKind::kNoData ? 0.0f : static_cast<float>(heights[c]);
    }
  }
  return true;
}

// The .f32 file is bare floats in the machine's byte order, without a header, so the .size file is
// needed to read it back. Columns come first there, and Load scans them in the same order.
bool Write(const Grid& grid, const std::string& base) {
  std::FILE* f = std::fopen((base + ".f32").c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(grid.heights.data(), sizeof(float), grid.heights.size(), f);
  std::fclose(f);
  f = std::fopen((base + ".size").c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "%d %d\n", grid.columns, grid.rows);
  std::fclose(f);
  return true;
}

bool Load(const std::string& base, Grid* grid) {
  std::FILE* f = std::fopen((base + ".size").c_str(), "r");
  if (f == nullptr || std::fscanf(f, "%d %d", &grid->columns, &grid->rows) != 2) return false;
  std::fclose(f);
  grid->heights.resize(static_cast<std::size_t>(grid->rows) * grid->columns);
  f = std::fopen((base + ".f32").c_str(), "rb");
  if (f == nullptr) return false;
  const std::size_t n = std::fread(grid->heights.data(), sizeof(float), grid->heights.size(), f);
  std::fclose(f);
  // A height file shorter than the .size file promises is refused; extra bytes at its end go
  // unread.
  return n == grid->heights.size();
}

// Bilinear, with corners mapped onto corners. Both the input and the output need at least two rows
// and two columns, since the scale divides by rows - 1 and each point reads a 2 x 2 cell.
Grid Upsample(const Grid& in, int rows, int columns) {
  Grid out;
  out.rows = rows;
  out.columns = columns;
  out.heights.resize(static_cast<std::size_t>(rows) * columns);
  for (int r = 0; r < rows; ++r) {
    // From 400 to 2000 rows, r = 1000 gives 1000 * 399 / 1999 = 199.5998: row 199 weighs about 0.4
    // and row 200 about 0.6.
    const double fy = static_cast<double>(r) * (in.rows - 1) / (rows - 1);
    // The last output row lands exactly on the last input row (399 of 400). The clamp makes that
    // y0 = 398 with ty = 1, so that y0 + 1 stays inside the grid.
    const int y0 = std::min(static_cast<int>(fy), in.rows - 2);
    const double ty = fy - y0;
    for (int c = 0; c < columns; ++c) {
      const double fx = static_cast<double>(c) * (in.columns - 1) / (columns - 1);
      const int x0 = std::min(static_cast<int>(fx), in.columns - 2);
      const double tx = fx - x0;
      auto at = [&](int y, int x) {
        return in.heights[static_cast<std::size_t>(y) * in.columns + x];
      };
      const double top = at(y0, x0) * (1 - tx) + at(y0, x0 + 1) * tx;
      const double bottom = at(y0 + 1, x0) * (1 - tx) + at(y0 + 1, x0 + 1) * tx;
      out.heights[static_cast<std::size_t>(r) * columns + c] =
          static_cast<float>(top * (1 - ty) + bottom * ty);
    }
  }
  return out;
}

// Fractal terrain: octaves of smoothly interpolated lattice noise, 0 to about 1,500 m, with the
// heights in whole decimetres like the elevation data.
double Lattice(std::int64_t x, std::int64_t y, std::uint32_t octave) {
  // A hash in place of a stored table: the same corner and octave give the same value in any call,
  // so neighbouring cells agree on the corners they share. The unsigned arithmetic wraps by
  // design.
  std::uint64_t v = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ octave * 0x165667B1ull;
  v ^= v >> 31;
  v *= 0xBF58476D1CE4E5B9ull;
  v ^= v >> 29;
  // The shift keeps the top 53 bits, as many as a double holds exactly, and the divisor is 2 to
  // the 53rd, so the result is at least 0 and below 1.
  return static_cast<double>(v >> 11) / 9007199254740992.0;
}
// Maps 0 to 0 and 1 to 1 with a slope of zero at both ends, so the terrain has no crease where
// lattice cells meet; 0.25 becomes 0.15625.
double Smooth(double t) { return t * t * (3 - 2 * t); }
// Depends on x and y alone, so points can be made in any order and the stored and streamed grids
// hold the same terrain. The coordinates must not be negative, because the division and remainder
// round towards zero.
float Synthetic(int x, int y) {
  double height = 0.0, amplitude = 700.0;
  int period = 2048;
  // Ten octaves, with periods from 2048 down to 4 points. The amplitudes 700, 315, 141.75 and so
  // on add up to less than 1,273, which bounds the height.
  for (std::uint32_t octave = 0; period >= 4; ++octave, period /= 2, amplitude *= 0.45) {
    const std::int64_t gx = x / period, gy = y / period;
    const double tx = Smooth(static_cast<double>(x % period) / period);
    const double ty = Smooth(static_cast<double>(y % period) / period);
    const double top = Lattice(gx, gy, octave) * (1 - tx) + Lattice(gx + 1, gy, octave) * tx;
    const double bottom =
        Lattice(gx, gy + 1, octave) * (1 - tx) + Lattice(gx + 1, gy + 1, octave) * tx;
    height += amplitude * (top * (1 - ty) + bottom * ty);
  }
  // Rounds to one decimal: 123.456 becomes 1234.56, then 1235, then 123.5.
  return static_cast<float>(std::round(height * 10.0) / 10.0);
}

// Writes the grids one after another and stops at the first failure, leaving those already
// written. The directory must exist, since Write does not create it.
int Make(const std::string& dir) {
  const std::string samples = TOLVEN_SOURCE_DIR "/samples/";
  std::vector<std::string> ridge_paths;
  for (const char* code : {"533935", "533936", "533945", "533946"}) {
    ridge_paths.push_back(samples + "ridge-2x2/" + code + ".mem");
  }
  grid::TileLayoutSelection selection = grid::SelectTileLayout(ridge_paths, false);
  if (!selection.accepted) {
    std::fprintf(stderr, "tin_bench: %s\n", selection.refusal.text.c_str());
    return 1;
  }
  // Whole metres, as the mesh formats write the tiles by default.
  grid::TileGridSource ridge_source(std::move(selection.layout), grid::TileGridOptions{});
  Grid ridge;
  if (!ReadSource(ridge_source, &ridge) || !Write(ridge, dir + "/ridge")) return 1;
  if (!Write(Upsample(ridge, 2000, 2000), dir + "/ridge2000")) return 1;
#ifdef TOLVEN_BENCH_FGD
  UserMessage failure;
  std::unique_ptr<fgd::DemMosaic> dem = fgd::OpenDemMosaic(
      {samples + "fgd/FG-GML-533945-DEM10B-20161001.zip"}, fgd::MosaicOptions{}, &failure);
  if (dem == nullptr) {
    std::fprintf(stderr, "tin_bench: %s\n", failure.text.c_str());
    return 1;
  }
  Grid dem10b;
  if (!ReadSource(*dem, &dem10b) || !Write(dem10b, dir + "/dem10b")) return 1;
#endif
  return 0;
}

// Peak memory is read when the line is printed, so this has to be called after the run it
// describes.
void Report(const char* grid, int rows, int columns, double bound, const char* mode, int threads,
            int tile, std::size_t triangles, std::size_t points, double max_error, double seconds) {
  std::printf(
      "%-12s %5d x %-5d %4.1f m  %-6s %2d thr tile %5d  %9zu tri %9zu pts  err %.3f  %8.3f s  "
      "%7.1f MiB\n",
      grid, columns, rows, bound, mode, threads, tile, triangles, points, max_error, seconds,
      PeakMiB());
}

}  // namespace

int main(int argc, char** argv) {
  std::string make, grid_path;
  int synthetic = 0, stream = 0, stream_columns = 0, threads = 1, tile = 0;
  double bound = 1.0;
  bool whole = false;
  double cancel_after = -1.0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i on to the option's value. A missing value gives an empty string, which atoi and atof
    // turn into 0.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--make") {
      make = next();
    } else if (a == "--synthetic") {
      synthetic = std::atoi(next().c_str());
      make = next();
    } else if (a == "--stream-synthetic") {
      const std::string size = next();
      stream = std::atoi(size.c_str());
      const std::size_t x = size.find('x');
      // For "4000x1000" the first atoi stops at the x and gives 4000 rows, and the second starts
      // after it and gives 1000 columns; "4000" alone is square.
      stream_columns = x == std::string::npos ? stream : std::atoi(size.c_str() + x + 1);
    } else if (a == "--grid") {
      grid_path = next();
    } else if (a == "--bound") {
      bound = std::atof(next().c_str());
    } else if (a == "--threads") {
      threads = std::atoi(next().c_str());
    } else if (a == "--tile") {
      tile = std::atoi(next().c_str());
    } else if (a == "--cancel-after") {
      cancel_after = std::atof(next().c_str());
    } else if (a == "--whole") {
      whole = true;
    } else {
      std::fprintf(stderr, "tin_bench: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (synthetic > 0) {
    Grid grid;
    grid.rows = grid.columns = synthetic;
    grid.heights.resize(static_cast<std::size_t>(synthetic) * synthetic);
    for (int y = 0; y < synthetic; ++y) {
      for (int x = 0; x < synthetic; ++x) {
        grid.heights[static_cast<std::size_t>(y) * synthetic + x] = Synthetic(x, y);
      }
    }
    return Write(grid, make + "/synth" + std::to_string(synthetic)) ? 0 : 1;
  }
  if (!make.empty()) return Make(make);

  tin::TiledOptions tiled;
  tiled.max_error = bound;
  tiled.threads = threads;
  // May still be 0 here, meaning that no size was given; both tiled paths replace it with the
  // suggested size before they make a simplifier.
  tiled.tile_size = tile;
  std::size_t triangles = 0, points = 0;
  // Points on tile sides belong to two or four tiles: each is counted once.
  std::vector<std::uint64_t> seen;
  int seen_columns = 0;
  // Receives the finished tiles from the simplifier. It needs seen and seen_columns set beforehand
  // and vertex positions counted over the whole grid, not within the tile. It updates the totals
  // without a lock, so its calls must not overlap.
  auto count = [&](tin::Tile&& t) {
    triangles += t.mesh.triangles.size();
    for (const tin::Vertex& v : t.mesh.vertices) {
      // One bit per grid point: in a grid of 100 columns, row 2, column 5 is point 205, which is
      // bit 13 of word 3.
      const std::size_t i = static_cast<std::size_t>(v.row) * seen_columns + v.column;
      if (!(seen[i / 64] >> (i % 64) & 1)) {
        seen[i / 64] |= std::uint64_t{1} << (i % 64);
        ++points;
      }
    }
  };
  if (stream > 0) {
    if (tile == 0) tiled.tile_size = tile = tin::SuggestedTileSize(stream, stream_columns, threads);
    // The added word covers the remainder of the division: 100 x 100 points give 156 + 1 words,
    // room for 10,048 bits.
    seen.assign(static_cast<std::size_t>(stream) * stream_columns / 64 + 1, 0);
    seen_columns = stream_columns;
    std::vector<float> row(stream_columns);
    const auto start = std::chrono::steady_clock::now();
    tin::TiledSimplifier simplifier(stream, stream_columns, tiled, count);
    for (int y = 0; y < stream; ++y) {
      // Each row is made between two pushes, so the measured time includes making the terrain as
      // well as simplifying it.
      for (int x = 0; x < stream_columns; ++x) row[x] = Synthetic(x, y);
      simplifier.PushRow(row);
    }
    // Finish has to come before the totals and max_error are read, since tiles may still be
    // outstanding after the last row.
    simplifier.Finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report("synth-stream", stream, stream_columns, bound, "tiled", threads, tile, triangles, points,
           simplifier.max_error(), seconds);
    return 0;
  }
  Grid grid;
  if (!Load(grid_path, &grid)) {
    std::fprintf(stderr, "tin_bench: cannot read %s.f32/.size\n", grid_path.c_str());
    return 1;
  }
  // Without a slash, find_last_of returns npos, and adding 1 wraps it to 0, so the whole path is
  // the name.
  const std::string name = grid_path.substr(grid_path.find_last_of('/') + 1);
  std::atomic<bool> cancel{false};
  std::chrono::steady_clock::time_point asked{};
  std::thread asker;
  if (cancel_after >= 0) {
    tiled.cancel = &cancel;
    asker = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::duration<double>(cancel_after));
      // The time is stored before the flag is raised, so a run that sees the flag stops after the
      // time recorded here.
      asked = std::chrono::steady_clock::now();
      cancel = true;
    });
  }
  auto report_cancel = [&] {
    if (!asker.joinable()) return;
    // Taken before the join, which may have to sit out the rest of the sleep: a 2 s run with
    // --cancel-after 5 waits about 3 s there. The join also makes it sound to read asked, which
    // the other thread writes.
    const auto stopped = std::chrono::steady_clock::now();
    asker.join();
    if (stopped < asked) {
      std::printf("cancel: the run ended before it was asked to stop\n");
    } else {
      std::printf("cancel: stopped %.1f ms after it was asked\n",
                  std::chrono::duration<double, std::milli>(stopped - asked).count());
    }
  };
  const auto start = std::chrono::steady_clock::now();
  if (whole) {
    tin::Options options;
    options.max_error = bound;
    options.cancel = &cancel;
    const tin::Result result = tin::Simplify(
        tin::HeightView{grid.rows, grid.columns, grid.heights.data(), grid.columns, nullptr},
        options);
    report_cancel();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report(name.c_str(), grid.rows, grid.columns, bound, "whole", 1, 0,
           result.mesh.triangles.size(), result.mesh.vertices.size(), result.mesh.max_error,
           seconds);
    return 0;
  }
  if (tile == 0) tiled.tile_size = tile = tin::SuggestedTileSize(grid.rows, grid.columns, threads);
  seen.assign(static_cast<std::size_t>(grid.rows) * grid.columns / 64 + 1, 0);
  seen_columns = grid.columns;
  // Declared outside the block because the simplifier is gone when it is printed. The block ends
  // the simplifier's life before report_cancel takes its time, so the reported stop includes its
  // teardown.
  double max_error = 0.0;
  {
    tin::TiledSimplifier simplifier(grid.rows, grid.columns, tiled, count);
    for (int y = 0; y < grid.rows; ++y) {
      // The row is passed as a view into the grid, without a copy here. A false return ends the
      // feeding early, and Finish is still called after it.
      if (!simplifier.PushRow(std::span<const float>(
              grid.heights.data() + static_cast<std::size_t>(y) * grid.columns, grid.columns))) {
        break;
      }
    }
    simplifier.Finish();
    max_error = simplifier.max_error();
  }
  report_cancel();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Report(name.c_str(), grid.rows, grid.columns, bound, "tiled", threads, tile, triangles, points,
         max_error, seconds);
  return 0;
}
