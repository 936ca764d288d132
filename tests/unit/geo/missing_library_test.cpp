// Georeferencing, ZIP and XML reading built as in the program but told to load libraries that are
// not there (this test's build names SONAMEs that no system has): the zones on their own datum
// still work, and what needs PROJ, libzip or expat fails with one line that names the package.
#include <gtest/gtest.h>

#include <string>

#include "fgd/dem_inputs.h"
#include "fgd/dem_reader.h"
#include "fgd/zip_archive.h"
#include "geo/georeference.h"

namespace tolven {
namespace {

grid::GridGeometry TokyoTile(grid::Datum datum) {
  grid::GridGeometry g;
  g.rows = 200;
  g.columns = 200;
  g.north_lat = 35.75 - 0.75 / 3600;
  g.west_lon = 139.625 + 1.125 / 3600;
  g.lat_step = 1.5 / 3600;
  g.lon_step = 2.25 / 3600;
  g.datum = datum;
  return g;
}

TEST(MissingLibraryTest, ZonesOnTheirOwnDatumNeedNoProj) {
  struct Case {
    grid::Datum datum;
    int code;
  };
  for (const Case c : {Case{grid::Datum::kTokyo, 0}, Case{grid::Datum::kTokyo, 30169},
                       Case{grid::Datum::kJgd2011, 6677}, Case{grid::Datum::kJgd2024, 6677}}) {
    std::string error;
    bool library_missing = true;
    auto georeference = geo::Georeference::Create(TokyoTile(c.datum), c.code, &error,
                                                  geo::ZoneLookup::kBuiltIn, &library_missing);
    ASSERT_NE(georeference, nullptr) << c.code << " " << error;
    EXPECT_FALSE(library_missing);
    const geo::PlanePoint p = georeference->Project(35.7, 139.7);
    // cs2cs -d 4 EPSG:4301 EPSG:30169 (and EPSG:6668 EPSG:6677) of 35.7 139.7.
    EXPECT_NEAR(p.east, c.datum == grid::Datum::kTokyo ? -12064.5478 : -12065.9886, 1e-4);
    EXPECT_NEAR(p.north, c.datum == grid::Datum::kTokyo ? -33271.8129 : -33275.3457, 1e-4);
  }
}

TEST(MissingLibraryTest, WhatNeedsProjSaysSoInOneLine) {
  struct Case {
    grid::Datum datum;
    int code;
    geo::ZoneLookup lookup;
    const char* what;
  };
  for (const Case& c : {
           Case{grid::Datum::kTokyo, 6677, geo::ZoneLookup::kBuiltIn,
                "the change from the Tokyo datum to EPSG:6677"},
           Case{grid::Datum::kJgd2000, 6677, geo::ZoneLookup::kBuiltIn,
                "the change from JGD2000 to EPSG:6677"},
           Case{grid::Datum::kJgd2011, 30169, geo::ZoneLookup::kBuiltIn,
                "the change from JGD2011 to EPSG:30169"},
           Case{grid::Datum::kTokyo, 30169, geo::ZoneLookup::kDatabase,
                "reading EPSG:30169 from PROJ's database"},
           Case{grid::Datum::kTokyo, 0, geo::ZoneLookup::kDatabase,
                "reading the zones from PROJ's database"},
       }) {
    std::string error;
    bool library_missing = false;
    EXPECT_EQ(
        geo::Georeference::Create(TokyoTile(c.datum), c.code, &error, c.lookup, &library_missing),
        nullptr);
    EXPECT_TRUE(library_missing) << c.what;
    EXPECT_EQ(
        error.rfind(std::string(c.what) + " needs PROJ (libproj25), which cannot be loaded: " +
                        "libtolven-absent-proj.so.25",
                    0),
        0u)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(MissingLibraryTest, AZipCannotBeOpenedWithoutLibzip) {
  std::string error;
  EXPECT_EQ(
      fgd::ZipArchive::OpenFile(
          std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd/FG-GML-533945-DEM5A-20161001.zip", &error),
      nullptr);
  EXPECT_EQ(error.rfind("reading ZIP archives needs libzip (libzip4), which cannot be loaded: "
                        "libtolven-absent-zip.so.4",
                        0),
            0u)
      << error;
  error.clear();
  EXPECT_FALSE(fgd::ZipArchive::LibraryLoads(&error));
  EXPECT_NE(error.find("needs libzip (libzip4)"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(fgd::ZipArchive::OpenBuffer("PK\x05\x06", &error), nullptr);
  EXPECT_NE(error.find("needs libzip (libzip4)"), std::string::npos) << error;
}

// Without expat no FGD DEM document is read, and it is not taken for "not a DEM" either: a folder
// of them fails with the one line about expat instead of skipping every file.
TEST(MissingLibraryTest, AnFgdDemDocumentCannotBeReadWithoutExpat) {
  const std::string folder = std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd";
  const std::string xml = folder + "/FG-GML-5033-66-00-DEM5A-20170202.xml";
  const std::string expected =
      "reading FGD DEM XML needs expat (libexpat1), which cannot be loaded: "
      "libtolven-absent-expat.so.1";
  std::string error;
  std::unique_ptr<fgd::FileStream> stream = fgd::FileStream::Open(xml, &error);
  ASSERT_NE(stream, nullptr) << error;
  fgd::DemHeader header;
  UserMessage failure;
  EXPECT_EQ(fgd::ReadDemHeader(*stream, xml, &header, &failure), fgd::DemProbe::kBroken);
  EXPECT_EQ(failure.text.rfind(expected, 0), 0u) << failure.text;
  EXPECT_EQ(failure.text.find('\n'), std::string::npos) << failure.text;

  stream = fgd::FileStream::Open(xml, &error);
  ASSERT_NE(stream, nullptr) << error;
  fgd::DemGrid grid;
  failure = {};
  EXPECT_FALSE(fgd::ReadDem(*stream, xml, &grid, &failure));
  EXPECT_EQ(failure.text.rfind(expected, 0), 0u) << failure.text;

  // (The folder's XML documents sort before its ZIPs.)
  for (const std::string& path : {xml, folder}) {
    fgd::DemInputs inputs;
    failure = {};
    EXPECT_FALSE(fgd::FindDemInputs({path}, &inputs, &failure)) << path;
    EXPECT_EQ(failure.text.rfind(expected, 0), 0u) << path << ": " << failure.text;
  }
}

}  // namespace
}  // namespace tolven
