// The sample outputs placed by the built-in projection and by PROJ (the zones read from its
// database and projected by it): every format, byte for byte the same file.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fgd/dem_mosaic.h"
#include "geo/georeference.h"
#include "geo/plane_grid.h"
#include "grid/tile_grid_source.h"
#include "host/output_host.h"
#include "mesh/dxf/mesh_dxf_writer.h"
#include "mesh/gltf/glb_writer.h"
#include "mesh/obj/obj_writer.h"
#include "mesh/stl/stl_writer.h"
#include "mesh/terrain_rows.h"
#include "output/output_sink.h"

namespace tolven::mesh {
namespace {

// Runs each sample through the whole path from grid to output twice, changing nothing but the zone
// lookup, and compares the two results as strings. Open turns a sample into an elevation source;
// Write places it, feeds its rows to one of the mesh writers and returns the bytes, a refusal as
// text, or an empty string when the grid could not be opened or placed. The parameterised test
// loops over pairs of format and sea treatment, and its parameter is an index into Samples().
// QuietHost stands in for the host that TerrainRows needs.
class QuietHost : public OutputHost {
 public:
  void SetBusyState(bool) override {}
  int ProcessingFlag() const override { return flag_; }
  void SetProcessingFlag(int value) override { flag_ = value; }
  void HandleOneMessage() override {}
  void DeltaProgressPos(int) override {}

 private:
  // Kept so that ProcessingFlag() gives back the last value set, and 0 before that.
  int flag_ = 0;
};

// Ends in a slash because file and folder names are appended to it directly.
const std::string kSamples = std::string(TOLVEN_SOURCE_DIR) + "/samples/";

struct Sample {
  const char* name;
  std::vector<std::string> paths;
  // Chooses the reader in Open, the zone series in Write, and whether a refusal is acceptable in
  // the test.
  bool fgd;
  int step = 1;  // every step-th point of FGD DEM data (the 10 m grid is large for a unit test)
};

// The position in this list is the test parameter, and the names become test names, so they must
// stay distinct once every character other than a letter or digit has become an underscore.
std::vector<Sample> Samples() {
  const std::string ridge = kSamples + "ridge-2x2/";
  const std::string fgd = kSamples + "fgd/";
  return {
      {"coast tile", {kSamples + "coast-1x1/503366.mem"}, false},
      {"ridge 2x2",
       {ridge + "533935.mem", ridge + "533936.mem", ridge + "533945.mem", ridge + "533946.mem"},
       false},
      {"DEM5A coast", {fgd + "FG-GML-5033-66-00-DEM5A-20170202.xml"}, true},
      {"DEM5A pond", {fgd + "FG-GML-5339-45-00-DEM5A-20161001.xml"}, true},
      {"DEM5A start point", {fgd + "FG-GML-5339-45-01-DEM5A-20161001.xml"}, true},
      {"DEM5A JGD2024", {fgd + "FG-GML-5339-45-10-DEM5A-20250601.xml"}, true},
      {"DEM10B ZIP", {fgd + "FG-GML-533945-DEM10B-20161001.zip"}, true, 3},
      {"DEM5A ZIP", {fgd + "FG-GML-533945-DEM5A-20161001.zip"}, true},
      {"ZIP of ZIPs", {fgd + "PackDLMap.zip"}, true},
  };
}

// Failures are recorded with EXPECT because ASSERT macros cannot be used in a function that
// returns a value; Write checks for the null pointer instead.
std::unique_ptr<grid::ElevationGridSource> Open(const Sample& sample) {
  if (sample.fgd) {
    UserMessage failure;
    fgd::MosaicOptions options;
    options.step = sample.step;
    auto mosaic = fgd::OpenDemMosaic(sample.paths, options, &failure);
    EXPECT_NE(mosaic, nullptr) << sample.name << " " << failure.text;
    return mosaic;
  }
  grid::TileLayoutSelection selection = grid::SelectTileLayout(sample.paths, false);
  EXPECT_TRUE(selection.accepted) << sample.name;
  auto tiles =
      std::make_unique<grid::TileGridSource>(std::move(selection.layout), grid::TileGridOptions{});
  EXPECT_TRUE(tiles->Open()) << sample.name;
  return tiles;
}

enum class Format { kDxfFaces, kDxfPolyface, kDxfBezier, kStl, kStlSolid, kObj, kGlb };

// One output as the mesh command writes it: the zone of the grid's centre on its own datum, the
// south-western point to whole metres as the origin.
std::string Write(const Sample& sample, Format format, SeaAs sea, geo::ZoneLookup lookup) {
  // Opened anew on each call, so rows read for one output cannot affect the next.
  std::unique_ptr<grid::ElevationGridSource> source = Open(sample);
  if (source == nullptr) return {};
  const grid::GridGeometry& geometry = source->geometry();
  std::string error;
  int zone = geo::TokyoZoneOfCentre(geometry, &error);
  // Moves to the same position in the JGD2011 series: kFirstTokyoZone + 8 becomes
  // kFirstJgd2011Zone + 8.
  if (sample.fgd) zone += geo::kFirstJgd2011Zone - geo::kFirstTokyoZone;
  auto georeference = geo::Georeference::Create(geometry, zone, &error, lookup);
  EXPECT_NE(georeference, nullptr) << error;
  if (georeference == nullptr) return {};
  const geo::PlanePoint corner = geo::PlaneGrid::SouthWestCorner(*georeference, geometry);
  Placement placement;
  // Rounding down also holds for negative coordinates: -1234.4 gives -1235, leaving the corner 0.6
  // m inside, where truncation would leave it at -0.4.
  placement.origin = {std::floor(corner.east), std::floor(corner.north)};
  placement.epsg_code = georeference->epsg_code();
  placement.crs_name = georeference->crs_name();
  placement.operation_name = georeference->operation_name();
  placement.accuracy_metres = georeference->accuracy_metres();
  placement.sea = sea;
  // Must get the same origin as the placement, or the coordinates would not match the origin
  // handed to the writer.
  geo::PlaneGrid plane(*georeference, geometry, placement.origin);
  QuietHost host;
  TerrainRows rows(*source, plane, sea, host);
  MemorySink sink;
  MeshResult result;
  switch (format) {
    case Format::kDxfFaces:
    case Format::kDxfPolyface:
    case Format::kDxfBezier:
      result = WriteMeshDxf(sink, rows, placement,
                            {format == Format::kDxfFaces      ? DxfMesh::kFaces
                             : format == Format::kDxfPolyface ? DxfMesh::kPolyface
                                                              : DxfMesh::kBezier,
                             "terrain"});
      break;
    case Format::kStl:
    case Format::kStlSolid:
      // Both STL formats share one writer; only the solid passes a value here.
      result = WriteStl(sink, rows, placement,
                        {format == Format::kStlSolid ? std::optional<double>(10.0) : std::nullopt});
      break;
    case Format::kObj:
      result = WriteObj(sink, rows, placement);
      break;
    case Format::kGlb:
      result = WriteGlb(sink, rows, placement);
      break;
  }
  // FGD DEM data has no-data points, which a Bezier mesh or a solid refuses: the same refusal.
  if (result.status != MeshStatus::kComplete) return "refused: " + result.message.text;
  return sink.bytes();
}

// One sample per test, so that CTest runs them side by side.
class ProjectionSamplesTest : public ::testing::TestWithParam<int> {};

TEST_P(ProjectionSamplesTest, EveryOutputIsTheSameByTheBuiltInProjectionAndByProj) {
  struct Variant {
    Format format;
    SeaAs sea;
  };
  const Variant variants[] = {
      {Format::kDxfFaces, SeaAs::kValue},  {Format::kDxfPolyface, SeaAs::kHole},
      {Format::kDxfBezier, SeaAs::kValue}, {Format::kStl, SeaAs::kValue},
      {Format::kStl, SeaAs::kHole},        {Format::kStlSolid, SeaAs::kValue},
      {Format::kObj, SeaAs::kHole},        {Format::kGlb, SeaAs::kValue},
      {Format::kGlb, SeaAs::kHole},
  };
  const Sample sample = Samples()[static_cast<std::size_t>(GetParam())];
  for (const Variant& variant : variants) {
    const std::string built_in =
        Write(sample, variant.format, variant.sea, geo::ZoneLookup::kBuiltIn);
    const std::string database =
        Write(sample, variant.format, variant.sea, geo::ZoneLookup::kDatabase);
    // Permits a refusal without demanding one; the two texts must still be equal.
    const bool may_refuse =
        sample.fgd && (variant.format == Format::kDxfBezier || variant.format == Format::kStlSolid);
    if (!may_refuse) {
      // Searching from position 0 backwards can match only at the very start, so the same words
      // later in an output do not count.
      EXPECT_NE(built_in.rfind("refused: ", 0), 0u) << sample.name << ": " << built_in;
    }
    // Keeps two empty strings from passing as equal. A refusal passes too if its message has at
    // least 12 characters after the 9 of the prefix.
    ASSERT_GT(built_in.size(), 20u) << sample.name;
    // Compared inside EXPECT_TRUE so that a mismatch does not print both outputs in full.
    EXPECT_TRUE(built_in == database)
        << sample.name << ", format " << static_cast<int>(variant.format) << ", sea "
        << static_cast<int>(variant.sea);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, ProjectionSamplesTest,
                         ::testing::Range(0, static_cast<int>(Samples().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = Samples()[static_cast<std::size_t>(info.param)].name;
                           for (char& c : name) {
                             // The cast matters because isalnum is undefined for negative char
                             // values. "DEM5A coast" becomes "DEM5A_coast", since GoogleTest
                             // rejects spaces in parameter names.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tolven::mesh
