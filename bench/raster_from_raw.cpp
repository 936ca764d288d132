// The GeoTIFF writer by itself, from the same raw Float32 grid gdal_translate reads in
// bench/raster_bench.sh: rows read from the file (-9999 as no data), written by WriteCog on every
// processor through a staged file, so that the writer's own speed stands beside GDAL's.
//
//     raster_from_raw RAW COLUMNS ROWS OUT.tif [deflate|zstd]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/output_sink.h"
#include "platform/processors.h"
#include "raster/cog_writer.h"

namespace {

using tolven::grid::PointKind;

// Feeds the raw file to WriteCog through the elevation source interface. Rows come off the FILE
// pointer in order and there is no rewind, so one object serves one pass. The file is borrowed: it
// must stay open while rows are read, and nothing in the class closes it.
class RawRows : public tolven::grid::ElevationGridSource {
 public:
  RawRows(std::FILE* file, int columns, int rows) : file_(file), row_(columns) {
    geometry_.rows = rows;
    geometry_.columns = columns;
    geometry_.north_lat = 36.0;
    geometry_.west_lon = 139.0;
    // A fixed step of 0.2 arc seconds in degrees, about 0.0000556, because the raw file carries no
    // position of its own.
    geometry_.lat_step = geometry_.lon_step = 0.2 / 3600;
    geometry_.datum = tolven::grid::Datum::kJgd2011;
  }
  const tolven::grid::GridGeometry& geometry() const override { return geometry_; }
  bool ReadRow(std::span<double> heights, std::span<PointKind> kinds) override {
    // fread counts whole floats, so with 1000 columns anything under 4000 bytes ends the read as a
    // failure, be it the end of the file or an error.
    if (std::fread(row_.data(), sizeof(float), row_.size(), file_) != row_.size()) return false;
    for (std::size_t c = 0; c < row_.size(); ++c) {
      heights[c] = row_[c];
      // -9999 is exact in a float, so plain equality finds it. The height keeps the -9999 too, and
      // the kind is what marks the point as empty.
      kinds[c] = row_[c] == -9999.0f ? PointKind::kNoData : PointKind::kLand;
    }
    return true;
  }
  tolven::UserMessage Failure() const override { return {"cannot read the raw grid", {}, {}}; }

 private:
  std::FILE* file_;
  std::vector<float> row_;
  tolven::grid::GridGeometry geometry_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: raster_from_raw RAW COLUMNS ROWS OUT.tif [deflate|zstd]\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  RawRows source(file, std::atoi(argv[2]), std::atoi(argv[3]));
  static const tolven::FileMessages kMessages = {"cannot create", "cannot write", "not replaced",
                                                 "not created", "left behind"};
  tolven::UserMessage error;
  auto sink = tolven::FileSink::Create(argv[4], kMessages, &error);
  if (sink == nullptr) {
    std::fprintf(stderr, "%s %s\n", error.text.c_str(), error.path.c_str());
    return 1;
  }
  tolven::raster::CogOptions cog;
  cog.workers = tolven::platform::UsableProcessors();
  if (argc > 5 && std::string(argv[5]) == "zstd")
    cog.compression = tolven::raster::TiffCompression::kZstd;
  const tolven::raster::RasterResult result = tolven::raster::WriteCog(*sink, source, cog);
  // The order matters: Commit runs after a complete write and is skipped otherwise, so a broken
  // raster is not committed.
  if (result.status != tolven::raster::RasterStatus::kComplete || !sink->Commit()) {
    std::fprintf(stderr, "failed: %s\n", result.message.text.c_str());
    return 1;
  }
  return 0;
}
