#include "convert/formats.h"

#include <array>
#include <cctype>
#include <vector>

#include "convert/grid_writers.h"
#include "convert/raster_writers.h"
#include "dxf/surface_writers.h"

namespace tolven::convert {
namespace {

// The passes each writer makes over the grid: one to write, after a survey where the header
// counts what follows (STL, glTF and DXF with holes: where every point is a vertex the counts and
// bounds follow from the grid's size and boundary), and for glTF with holes a third for its
// indices.
int OnePass(const PassFacts&) { return 1; }
int SurveyWithHoles(const PassFacts& facts) { return facts.every_point ? 1 : 2; }
int GlbPasses(const PassFacts& facts) { return facts.every_point ? 1 : 3; }
// A heightmap without a given range reads the grid once for it first.
int HeightmapPasses(const PassFacts& facts) { return facts.range_given ? 1 : 2; }

constexpr std::array<Format, 8> kFormats = {{
    {"", "", "dxf", "DXF", "the dialog's DXF: 3DFACEs or one Bezier mesh (--surface)",
     InputShape::kTileLines, kSurfaceOption | kRatioOption, OnePass, WriteSurface, nullptr,
     nullptr},
    {"dxf", "", "dxf", "DXF", "DXF R12, header and layers; meshes by --mesh", InputShape::kGridRows,
     kMeshOption | kSimplifyOptions, SurveyWithHoles, nullptr, WriteDxfRows, WriteDxfMesh},
    {"stl", "", "stl", "STL", "binary STL; --solid closes it for 3D printing",
     InputShape::kGridRows, kSolidOption | kSimplifyOptions, SurveyWithHoles, nullptr, WriteStlRows,
     WriteStlMesh},
    {"obj", "", "obj", "OBJ", "Wavefront OBJ with shared vertices (z up)", InputShape::kGridRows,
     kSimplifyOptions, OnePass, nullptr, WriteObjRows, WriteObjMesh},
    {"glb", "gltf", "glb", "glTF", "binary glTF 2.0 with vertex normals (y up)",
     InputShape::kGridRows, kSimplifyOptions, GlbPasses, nullptr, WriteGlbRows, WriteGlbMesh},
    {"landxml", "", "xml", "LandXML", "LandXML 1.2 TIN surface for civil-engineering CAD",
     InputShape::kTriangleMesh, kSimplifyOptions, OnePass, nullptr, nullptr, WriteLandXmlMesh},
    {"tif", "tiff", "tif", "GeoTIFF", "Cloud Optimized GeoTIFF, Float32 metres on lat/lon",
     InputShape::kRaster, kCompressOption | kTileSizeOption, OnePass, nullptr, nullptr, nullptr,
     WriteCogRaster},
    {"png", "", "png", "PNG", "16-bit greyscale heightmap with a .pgw world file",
     InputShape::kRaster, kHeightRangeOption, HeightmapPasses, nullptr, nullptr, nullptr,
     WritePngRaster, "pgw"},
}};

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::span<const Format> Formats() { return kFormats; }

const Format& DialogDxf() { return kFormats[0]; }

const Format* FormatNamed(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const Format& format : kFormats) {
    if (SameLetters(format.name, name) ||
        (!format.alias.empty() && SameLetters(format.alias, name)))
      return &format;
  }
  return nullptr;
}

const Format* FormatOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  const std::string_view extension = path.substr(dot + 1);
  if (extension.find_first_of("/\\") != std::string_view::npos) return nullptr;
  // The first row of an extension is the format it names: the dialog's DXF for .dxf.
  for (const Format& format : kFormats) {
    if (SameLetters(format.extension, extension)) return &format;
  }
  return nullptr;
}

std::string FormatNameList(std::string_view joint, std::string_view last_joint) {
  std::vector<std::string_view> names;
  for (const Format& format : kFormats) {
    if (!format.name.empty()) names.push_back(format.name);
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? last_joint : joint;
    list += names[i];
  }
  return list;
}

}  // namespace tolven::convert
