// Georeferencing and ZIP reading built as in the program but told to load libraries that are not
// there (this test's build names SONAMEs that no system has): the zones on their own datum still
// work, and what needs PROJ or libzip fails with one line that names the package.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tolven
