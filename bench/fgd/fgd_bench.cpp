// FGD DEM XML reading speed: the streaming reader (expat and the tuple scanner) beside the plain
// getline + strtod reader, on the same files from the page cache. Both report bytes per second.
//   fgd_bench [--benchmark_filter=...]   (FGD_BENCH_XML=file.xml to measure another file)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fgd/byte_stream.h"
#include "fgd/dem_inputs.h"
#include "fgd/dem_reader.h"
#include "reference_line_parser.h"

namespace {

using namespace tolven;

// The files measured: a 5 m sample as it is, and (when FGD_BENCH_XML names one) a bigger file,
// e.g. the 10 m sample unpacked.
std::string FileFor(int which) {
  if (which == 1) {
    const char* file = std::getenv("FGD_BENCH_XML");
    return file != nullptr ? file : "";
  }
  return std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd/FG-GML-5339-45-00-DEM5A-20161001.xml";
}

void BM_FgdReader(benchmark::State& state) {
  const std::string path = FileFor(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("set FGD_BENCH_XML");
    return;
  }
  const auto bytes = std::filesystem::file_size(path);
  fgd::DemGrid grid;
  for (auto _ : state) {
    std::string error;
    auto stream = fgd::FileStream::Open(path, &error);
    UserMessage failure;
    if (!fgd::ReadDem(*stream, path, &grid, &failure)) {
      state.SkipWithError(failure.text.c_str());
      return;
    }
    benchmark::DoNotOptimize(grid.cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FgdReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The 10 m sample as downloaded: its XML inflated from the ZIP on the way (bytes are the XML's).
void BM_FgdReaderFromZip(benchmark::State& state) {
  const std::string path =
      std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd/FG-GML-533945-DEM10B-20161001.zip";
  fgd::DemInputs inputs;
  UserMessage failure;
  if (!fgd::FindDemInputs({path}, &inputs, &failure)) {
    state.SkipWithError(failure.text.c_str());
    return;
  }
  const fgd::DemLocation& location = inputs.dems.front().location;
  fgd::DemOpener opener;
  fgd::DemGrid grid;
  for (auto _ : state) {
    auto stream = opener.Open(location, &failure);
    if (stream == nullptr || !fgd::ReadDem(*stream, path, &grid, &failure)) {
      state.SkipWithError(failure.text.c_str());
      return;
    }
    benchmark::DoNotOptimize(grid.cells.data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * location.entries.back().size));
}
BENCHMARK(BM_FgdReaderFromZip)->Unit(benchmark::kMillisecond);

void BM_ReferenceLineParser(benchmark::State& state) {
  const std::string path = FileFor(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("set FGD_BENCH_XML");
    return;
  }
  const auto bytes = std::filesystem::file_size(path);
  for (auto _ : state) {
    std::vector<double> heights = fgd::ReferenceReadTuples(path);
    benchmark::DoNotOptimize(heights.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReferenceLineParser)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
