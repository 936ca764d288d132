// The table of formats as the command line and its manual page read it.
#include "convert/formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tolven::convert {
namespace {

TEST(FormatTable, NamesAndExtensionsAreReadInAnyCase) {
  struct Case {
    const char* text;
    const char* format;  // the --format name of the row found; "" for the dialog's DXF
    bool found;
  };
  const Case kNames[] = {
      {"stl", "stl", true},  {"STL", "stl", true}, {"Obj", "obj", true},
      {"gltf", "glb", true}, {"GLB", "glb", true}, {"dxf", "dxf", true},
      {"ply", "", false},    {"", "", false},      {"st", "", false},
      {"TIFF", "tif", true}, {"png", "png", true}, {"LandXML", "landxml", true},
  };
  for (const Case& c : kNames) {
    const Format* format = FormatNamed(c.text);
    EXPECT_EQ(format != nullptr, c.found) << c.text;
    if (format != nullptr) {
      EXPECT_EQ(format->name, c.format) << c.text;
    }
  }
  const Case kPaths[] = {
      {"out.stl", "stl", true},
      {"OUT.GLB", "glb", true},
      {"a.b.obj", "obj", true},
      {"x.dxf", "", true},
      {"x.DXF", "", true},
      {"x.gltf", "", false},
      {"x", "", false},
      {"-", "", false},
      {"dir.stl/x", "", false},
      {"dir.stl\\x", "", false},
      {"dem.TIF", "tif", true},
      {"dem.png", "png", true},
      {"dem.XML", "landxml", true},
  };
  for (const Case& c : kPaths) {
    const Format* format = FormatOfPath(c.text);
    EXPECT_EQ(format != nullptr, c.found) << c.text;
    if (format != nullptr) {
      EXPECT_EQ(format->name, c.format) << c.text;
    }
  }
  EXPECT_EQ(FormatOfPath("x.dxf"), &DialogDxf());
  EXPECT_EQ(FormatNameList(", ", " or "), "dxf, stl, obj, glb, landxml, tif or png");
}

// Every row has what a front end needs of it: a write function for its input shape, and names
// and extensions no other row takes.
TEST(FormatTable, EveryRowCanBeWrittenAndIsNamedOnce) {
  std::vector<std::string> names;
  for (const Format& format : Formats()) {
    EXPECT_FALSE(format.extension.empty()) << format.title;
    EXPECT_FALSE(format.writes.empty()) << format.title;
    EXPECT_EQ(format.write_tile_lines != nullptr, format.input == InputShape::kTileLines)
        << format.title;
    EXPECT_EQ(format.write_grid_rows != nullptr, format.input == InputShape::kGridRows)
        << format.title;
    // A simplified surface is written by the triangle mesh's writer.
    EXPECT_EQ(format.write_triangle_mesh != nullptr,
              format.input == InputShape::kTriangleMesh || (format.options & kMaxErrorOption) != 0)
        << format.title;
    EXPECT_EQ(format.write_raster != nullptr, format.input == InputShape::kRaster) << format.title;
    for (const std::string_view name : {format.name, format.alias}) {
      if (name.empty()) continue;
      EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
      names.emplace_back(name);
      EXPECT_EQ(FormatNamed(name), &format) << name;
    }
  }
}

// The manual page's --format entry names the table's formats, and its extension rule the
// extensions of the true-scale ones.
TEST(FormatTable, TheManualPageListsEveryFormat) {
  std::ifstream page(std::string(TOLVEN_SOURCE_DIR) + "/docs/man/tolven-convert.1");
  ASSERT_TRUE(page.good());
  std::stringstream text;
  text << page.rdbuf();
  const std::string man = text.str();
  const std::string tag = ".BR \\-\\-format \" \" " + FormatNameList(" | ", " | ") + "\n";
  EXPECT_NE(man.find(tag), std::string::npos) << tag;
  const std::size_t rule = man.find("an output file ending in");
  ASSERT_NE(rule, std::string::npos);
  const std::string rule_text = man.substr(rule, 120);
  for (const Format& format : Formats()) {
    if (format.name.empty() || format.extension == DialogDxf().extension) continue;
    std::string extension(1, '.');
    extension += format.extension;
    EXPECT_TRUE(rule_text.find("\n.B " + extension + "\n") != std::string::npos ||
                rule_text.find("\n.BR " + extension + " ,") != std::string::npos)
        << extension << " in: " << rule_text;
  }
}

}  // namespace
}  // namespace tolven::convert
