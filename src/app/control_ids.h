// The ids of the main dialog's controls and commands.
#pragma once

namespace tolven::control_ids {

inline constexpr int kOk = 1;      // exit button "終了" (IDOK), the default button
inline constexpr int kCancel = 2;  // IDCANCEL: Esc and close requests, always dropped
inline constexpr int kCreateShade = 1002;
inline constexpr int kOpenMapData = 1005;
inline constexpr int kTileList = 1007;
inline constexpr int kAbort = 1008;
inline constexpr int kSeaValue = 1011;
inline constexpr int kRatio = 1014;
inline constexpr int kCreateDxf = 1015;
inline constexpr int kSurfaceFaces = 1016;
inline constexpr int kSurfaceBezier = 1017;
inline constexpr int kDensity1 = 1018;
inline constexpr int kDensity2 = 1019;
inline constexpr int kDensity4 = 1020;
inline constexpr int kBaseX = 1026;
inline constexpr int kBaseZ = 1027;
inline constexpr int kName = 1028;
inline constexpr int kProgress = 1032;
// Beyond the template: the button of the true-scale options' dialog, the line that says how the
// last command ended, and the button of the preview window.
inline constexpr int kExportSettings = 1040;
inline constexpr int kOutcomeLine = 1041;
inline constexpr int kPreview = 1042;
inline constexpr int kAppAbout = 57664;  // ID_APP_ABOUT

}  // namespace tolven::control_ids
