/*
 * Builds FGD test documents by editing the text of a committed sample, writes ZIP files, and reads
 * sources and documents back into plain vectors and grids. Variants start from the bytes of
 * kSample00 and go through ReplaceOnce, so they depend on exact strings in that sample; a string
 * that is missing is reported as a test failure. Drain and ReadWhole are the reading side, and
 * both hand back what they have when reading fails.
 */
#include "fgd_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace tolven::fgd::testing {

std::string SamplePath(std::string_view name) {
  return std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd/" + std::string(name);
}

std::string SampleBytes(std::string_view name) {
  return tolven::testing::ReadFileBytes(SamplePath(name));
}

std::string ReplaceOnce(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void; without a
  // match the text goes back unchanged.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string MovedSample00(std::string_view mesh_code) {
  return MovedDocument(SampleBytes(kSample00), mesh_code);
}

std::string MovedDocument(std::string xml, std::string_view mesh_code) {
  const std::optional<MeshBounds> bounds = MeshCodeBounds(mesh_code);
  EXPECT_TRUE(bounds.has_value());
  // Nine decimals, latitude before longitude, is how the sample writes its corners, as in
  // 35.666666667.
  const auto degrees = [](std::int64_t units) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9f", static_cast<double>(units) / kUnitsPerDegree);
    return std::string(text);
  };
  xml = ReplaceOnce(xml, "<mesh>53394500</mesh>", "<mesh>" + std::string(mesh_code) + "</mesh>");
  xml = ReplaceOnce(xml, "35.666666667 139.625",
                    degrees(bounds->south) + " " + degrees(bounds->west));
  xml = ReplaceOnce(xml, "35.675 139.6375", degrees(bounds->north) + " " + degrees(bounds->east));
  return xml;
}

std::string DemWithTuples(const std::vector<std::string>& tuples, std::string_view start) {
  const std::string sample = SampleBytes(kSample00);
  // open is just past the opening tag and close is at the closing tag, so both tags survive and
  // only the list between them is exchanged.
  const std::size_t open =
      sample.find("<gml:tupleList>") + std::string_view("<gml:tupleList>").size();
  const std::size_t close = sample.find("</gml:tupleList>");
  std::string list = "\r\n";
  for (const std::string& line : tuples) list += line + "\r\n";
  std::string xml = sample.substr(0, open) + list + sample.substr(close);
  return ReplaceOnce(xml, "<gml:startPoint>0 0</gml:startPoint>",
                     "<gml:startPoint>" + std::string(start) + "</gml:startPoint>");
}

void WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& entries,
              const char* password) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The last argument 0 leaves the bytes with the caller: libzip reads them in zip_close, so
    // entries must outlive that call.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0);
    if (password != nullptr) {
      ASSERT_EQ(
          zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password),
          0);
    }
  }
  ASSERT_EQ(zip_close(zip), 0);
}

long Drained::Count(grid::PointKind wanted) const {
  return static_cast<long>(std::count(kinds.begin(), kinds.end(), wanted));
}

Drained Drain(grid::ElevationGridSource& source) {
  Drained drained;
  drained.geometry = source.geometry();
  const int columns = drained.geometry.columns;
  std::vector<double> heights(columns);
  std::vector<grid::PointKind> kinds(columns);
  for (int r = 0; r < drained.geometry.rows; ++r) {
    // A failed row does not fail the test here. The failure is kept for the caller, and the
    // vectors hold just the complete rows before it, so kinds.size() tells how far reading got.
    if (!source.ReadRow(heights, kinds)) {
      drained.failure = source.Failure();
      break;
    }
    drained.heights.insert(drained.heights.end(), heights.begin(), heights.end());
    drained.kinds.insert(drained.kinds.end(), kinds.begin(), kinds.end());
  }
  return drained;
}

DemGrid ReadWhole(const std::string& path) {
  std::string error;
  auto stream = FileStream::Open(path, &error);
  DemGrid grid;
  UserMessage failure;
  EXPECT_NE(stream, nullptr) << path;
  if (stream != nullptr) {
    EXPECT_TRUE(ReadDem(*stream, path, &grid, &failure)) << failure.text;
  }
  return grid;
}

}  // namespace tolven::fgd::testing
