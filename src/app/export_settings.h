// ExportSettings: the options of the true-scale formats as the second dialog (出力設定) holds
// them, with the command line's defaults, and how they fill an export request.
#pragma once

#include <string>
#include <vector>

#include "convert/export.h"

namespace tolven {

struct ExportSettings {
  int crs = 0;               // EPSG code; 0: automatic (the zone holding the grid's centre)
  std::string origin;        // cp932 "E,N" in metres; empty: automatic (the south-western point)
  bool sea_as_hole = false;  // sea left open instead of at the sea value
  bool fill_missing = false;
  bool solid = false;             // STL: a watertight solid
  std::string solid_base = "10";  // cp932: its base, metres below the lowest point
  mesh::DxfMesh dxf_mesh = mesh::DxfMesh::kFaces;
  bool exact_elevation = false;  // tiles: all five characters, in 0.1 m
  // The mesh formats and LandXML: a simplified surface within max_error metres (vertically) of
  // every grid point, with at most max_triangles triangles (cp932 texts; empty: the full grid,
  // no budget).
  std::string max_error;
  std::string max_triangles;
  bool operator==(const ExportSettings&) const = default;
};

// One entry of the coordinate system choice: its caption (cp932) and EPSG code (0: automatic).
struct CrsChoice {
  std::string caption;
  int epsg;
};
// 自動, then the 19 zones of JGD2011, of JGD2000 and of the Tokyo datum.
const std::vector<CrsChoice>& CrsChoices();

// The settings' fields that the second dialog can refuse.
enum class SettingsField {
  kNone,
  kOrigin,
  kSolidBase,
  kSeaAsHoleWithSolid,
  kMaxError,
  kMaxTriangles,
  kMaxTrianglesWithoutError,
};
// The first field that cannot be used (a text that is no number, a solid with holes); kNone.
SettingsField FirstInvalidSetting(const ExportSettings& settings);
// The message for that field (cp932), naming it.
std::string SettingsFieldMessage(SettingsField field);

// Fills the true-scale options of request from settings, for format (the options that format
// does not take, and with fgd_input those of 50 m tiles, are left out). Call only when
// FirstInvalidSetting gives kNone.
void ApplyExportSettings(const ExportSettings& settings, const convert::Format& format,
                         bool fgd_input, convert::ExportRequest& request);

}  // namespace tolven
