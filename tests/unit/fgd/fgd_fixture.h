// Test material for the FGD reader: the committed samples, variants made from them, small
// documents built from a few tuple lines, and ZIP files written with libzip.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fgd/dem_mosaic.h"

namespace tolven::fgd::testing {

// The bytes of samples/fgd/name.
std::string SampleBytes(std::string_view name);
std::string SamplePath(std::string_view name);

inline constexpr std::string_view kSample00 = "FG-GML-5339-45-00-DEM5A-20161001.xml";
inline constexpr std::string_view kSample01 = "FG-GML-5339-45-01-DEM5A-20161001.xml";
inline constexpr std::string_view kSample10 = "FG-GML-5339-45-10-DEM5A-20250601.xml";
inline constexpr std::string_view kSample11 = "FG-GML-5339-45-11-DEM5A-20150401.xml";
inline constexpr std::string_view kSampleCoast = "FG-GML-5033-66-00-DEM5A-20170202.xml";
inline constexpr std::string_view kSample10B = "FG-GML-533945-DEM10B-20161001.zip";
inline constexpr std::string_view kSample5AZip = "FG-GML-533945-DEM5A-20161001.zip";
inline constexpr std::string_view kSamplePack = "PackDLMap.zip";

// Replaces the first occurrence of from by to (the test fails when there is none).
std::string ReplaceOnce(std::string text, std::string_view from, std::string_view to);

// A 5 m document of sample 00 moved to another tertiary mesh of 5339-45 (code "53394502" ...).
std::string MovedSample00(std::string_view mesh_code);
// The same for any document of mesh 53394500 (DemWithTuples ...).
std::string MovedDocument(std::string xml, std::string_view mesh_code);

// A 5 m document for mesh 53394500 whose tuple list is exactly tuples (lines joined by CR LF).
std::string DemWithTuples(const std::vector<std::string>& tuples, std::string_view start = "0 0");

// Writes a ZIP file holding entries (name, bytes), stored compressed; encrypted with password
// when one is given.
void WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& entries,
              const char* password = nullptr);

// Every row of a source; fails the test when a row cannot be read.
struct Drained {
  grid::GridGeometry geometry;
  std::vector<double> heights;  // rows x columns
  std::vector<grid::PointKind> kinds;
  UserMessage failure;  // the first failure, when reading stopped early
  double height(int row, int column) const { return heights[row * geometry.columns + column]; }
  grid::PointKind kind(int row, int column) const { return kinds[row * geometry.columns + column]; }
  long Count(grid::PointKind kind) const;
};
Drained Drain(grid::ElevationGridSource& source);

// Reads one document whole; fails the test when it cannot.
DemGrid ReadWhole(const std::string& path);

}  // namespace tolven::fgd::testing
