// Throughput of the DXF writers on 1x1, 4x4 and 8x8 grids at every density, to a file and to
// /dev/null, beside two references: a plain copy of a file of the same size to the same place
// (the limit), and a straightforward writer that formats every value with snprintf("%f") and
// writes line by line (a first version).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dxf/dxf_messages.h"
#include "dxf/surface_writers.h"
#include "host/batch_host.h"
#include "naive_writer.h"
#include "output/output_sink.h"
#include "support/tile_fixture.h"
#include "tiles/tile_selection.h"

namespace tolven {
namespace {

// The options of every benchmark run: the defaults but for the surface and the density.
ConversionOptions BenchOptions(int surface, int density) {
  ConversionOptions options;
  // Plain numbers from the benchmark arguments are cast straight to the enums, so the enum values
  // must keep matching the labels: surface 0 is faces and 1 is bezier, and density 0, 1, 2 stands
  // for 1/1, 1/2, 1/4.
  options.surface_type = static_cast<SurfaceType>(surface);
  options.density = static_cast<Density>(density);
  options.name = "BENCH";
  return options;
}

const std::filesystem::path& BenchDir() {
  // Set up on the first call and kept for the whole process, so later changes to the environment
  // variable have no effect.
  static const std::filesystem::path dir = [] {
    const char* base = std::getenv("TOLVEN_BENCH_DIR");
    std::filesystem::path path = base != nullptr ? base : "/tmp/tolven-bench";
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

// A grid of n x n tiles with varied terrain (about 0 to 3000 m, some sea), made once.
TileSet& Grid(int n) {
  // References into a std::map survive later insertions, so a caller can keep its TileSet while a
  // grid of another size is added.
  static std::map<int, TileSet> grids;
  auto found = grids.find(n);
  if (found != grids.end()) return found->second;
  const std::filesystem::path dir = BenchDir() / ("grid" + std::to_string(n));
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int row = 0; row < n; ++row) {
    for (int column = 0; column < n; ++column) {
      // Row 0 takes the digit 7 and later rows count down: row 1, column 2 is 533962. That limits
      // n to 8, the largest size used below.
      const std::string code = "5339" + std::to_string(7 - row) + std::to_string(column);
      const std::string path = (dir / (code + ".mem")).string();
      // Tiles left by an earlier run are reused as they are, so a change to the terrain formula
      // shows up after the directory has been emptied.
      if (!std::filesystem::exists(path)) {
        const std::string bytes = testing::TileFileBytes(code, "BENCH", [&](int line, int k) {
          // Positions run on across the whole grid at 200 points a tile, so the pattern continues
          // over tile borders instead of repeating in each tile.
          const int y = row * 200 + line, x = column * 200 + k;
          if ((x * 7 + y * 3) % 97 == 0) return std::string("-9999");
          // For example x = 100, y = 50 gives 10000 + 7500 + 5000 = 22500, and the remainder by
          // 3000 is 1500.
          return testing::ElevationField((x * x + 3 * y * y + x * y) % 3000);
        });
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
      }
      paths.push_back(path);
    }
  }
  return grids.emplace(n, std::move(SelectTiles(paths).tiles)).first->second;
}

std::string Destination(bool to_file) {
  return to_file ? (BenchDir() / "out.dxf").string() : "/dev/null";
}

void ReportMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. It is a peak for the whole process and does not fall, so a small
  // run after a large one still shows the large one's figure.
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The size of one output, for MB/s (written once per configuration).
std::int64_t OutputSize(int surface, int n, int density) {
  static std::map<std::tuple<int, int, int>, std::int64_t> sizes;
  // The benchmarks ask for the size before their timed loops, so this extra export stays out of
  // the measurements. Changing what BenchOptions takes means changing this key too.
  const auto key = std::make_tuple(surface, n, density);
  if (auto found = sizes.find(key); found != sizes.end()) return found->second;
  const std::string path = (BenchDir() / "size.dxf").string();
  UserMessage error;
  auto sink = FileSink::Create(path, dxf_messages::kDxfFile, &error);
  const ConversionOptions options = BenchOptions(surface, density);
  BatchHost host;
  WriteSurface(*sink, Grid(n), options, host);
  // The commit comes before file_size, which looks for the file under its final name.
  sink->Commit();
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
  return sizes[key] = size;
}

void BM_WriterThroughput(benchmark::State& state) {
  const int surface = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const int density = static_cast<int>(state.range(2));
  const std::int64_t size = OutputSize(surface, n, density);
  TileSet& tiles = Grid(n);
  const ConversionOptions options = BenchOptions(surface, density);
  for (auto _ : state) {
    UserMessage error;
    // Creating and committing the sink are inside the timed loop, so they count as part of the
    // cost of an export.
    auto sink = FileSink::Create(Destination(state.range(3) != 0), dxf_messages::kDxfFile, &error);
    BatchHost host;
    if (WriteSurface(*sink, tiles, options, host).status != ExportStatus::kComplete ||
        !sink->Commit()) {
      state.SkipWithError("export failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.SetLabel(std::string(surface == 0 ? "faces " : "bezier ") + std::to_string(n) + "x" +
                 std::to_string(n) + " 1/" + std::to_string(1 << density) + " -> " +
                 (state.range(3) != 0 ? "file" : "/dev/null"));
  ReportMemory(state);
}

// The limit: copying a file of the same size (in the page cache) to the same destination.
void BM_PlainCopy(benchmark::State& state) {
  const int surface = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const int density = static_cast<int>(state.range(2));
  const std::int64_t size = OutputSize(surface, n, density);
  const std::string source = (BenchDir() / "copy-source.dxf").string();
  {
    std::FILE* file = std::fopen(source.c_str(), "wb");
    std::vector<char> block(1 << 20, 'x');
    for (std::int64_t left = size; left > 0; left -= static_cast<std::int64_t>(block.size())) {
      // The last block is cut to what is left: 2,500,000 bytes are written as 1,048,576 twice and
      // then 402,848.
      std::fwrite(block.data(), 1,
                  static_cast<std::size_t>(std::min<std::int64_t>(left, block.size())), file);
    }
    std::fclose(file);
  }
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    const int in = open(source.c_str(), O_RDONLY);
    const int out =
        open(Destination(state.range(3) != 0).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (ssize_t got; (got = read(in, buffer.data(), buffer.size())) > 0;) {
      // A short write counts as a failure, since the rest of the block is not written again.
      if (write(out, buffer.data(), static_cast<std::size_t>(got)) != got)
        state.SkipWithError("copy failed");
    }
    close(in);
    close(out);
  }
  std::filesystem::remove(source);
  state.SetBytesProcessed(state.iterations() * size);
  state.SetLabel(std::string("copy of ") + std::to_string(size / 1000000) + " MB -> " +
                 (state.range(3) != 0 ? "file" : "/dev/null"));
}

// A first version: snprintf("%f") for every value, one stdio write per line.
void BM_NaiveWriter(benchmark::State& state) {
  const int surface = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const int density = static_cast<int>(state.range(2));
  const std::int64_t size = OutputSize(surface, n, density);
  TileSet& tiles = Grid(n);
  const ConversionOptions options = BenchOptions(surface, density);
  for (auto _ : state) {
    std::FILE* file = std::fopen(Destination(state.range(3) != 0).c_str(), "wb");
    testing::FileLineOut out(file);
    BatchHost host;
    if (surface == 0) {
      testing::NaiveWriteFaceMesh(out, tiles, options, host);
    } else {
      testing::NaiveWriteBezierMesh(out, tiles, options, host);
    }
    // Inside the timed loop, because closing is what flushes the last of the stdio buffer.
    std::fclose(file);
  }
  // The size is that of the output of WriteSurface, not of this writer's own, so the rates of the
  // two compare the time for the same export.
  state.SetBytesProcessed(state.iterations() * size);
  state.SetLabel(std::string("snprintf writer, ") + (surface == 0 ? "faces " : "bezier ") +
                 std::to_string(n) + "x" + std::to_string(n) + " 1/" +
                 std::to_string(1 << density));
}

// Makes 2 x 3 x 3 x 2 = 36 runs. The order surface, grid size, density, destination is the one the
// benchmarks read through state.range(0) to state.range(3).
void WriterArgs(benchmark::internal::Benchmark* b) {
  for (int surface : {0, 1}) {
    for (int n : {1, 4, 8}) {
      for (int density : {0, 1, 2}) {
        for (int to_file : {1, 0}) b->Args({surface, n, density, to_file});
      }
    }
  }
}

void ReferenceArgs(benchmark::internal::Benchmark* b) {
  for (int surface : {0, 1}) {
    for (int to_file : {1, 0}) b->Args({surface, 4, 0, to_file});
  }
}

// Rates are worked out from wall time: the default, the CPU time of the benchmark's thread, would
// leave out waiting for the disk and work done on other threads.
BENCHMARK(BM_WriterThroughput)->Apply(WriterArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopy)->Apply(ReferenceArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration per configuration, so each figure is a single sample.
BENCHMARK(BM_NaiveWriter)
    ->Args({0, 4, 0, 1})
    ->Args({1, 4, 0, 1})
    ->Args({0, 1, 0, 1})
    ->Args({1, 1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace tolven

BENCHMARK_MAIN();
