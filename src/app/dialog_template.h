// The main dialog's template: every control with its id, kind, caption and place in dialog units,
// in template order (which is also the tab order), and the group boxes. Toolkit-neutral data:
// each window layer builds its dialog from it, and tests check a dialog against it.
#pragma once

#include "app/control_ids.h"

namespace tolven {

// The id of a label, which no command or exchange refers to.
inline constexpr int kLabelId = -1;

enum class TemplateKind {
  kButton,
  kDefaultButton,
  kEdit,
  kCombo,
  kFirstRadio,
  kRadio,
  kList,
  kLabel,
  kProgress
};

// One control of the dialog template: id, kind, caption and place in dialog units.
struct TemplateControl {
  int id;
  TemplateKind kind;
  const char* caption;  // UTF-8
  int x, y, w, h;
};

// The controls in template order, which is also the tab order.
inline constexpr TemplateControl kMainDialogControls[] = {
    {control_ids::kOpenMapData, TemplateKind::kButton, "地図データを開く...", 7, 7, 75, 15},
    {control_ids::kSeaValue, TemplateKind::kEdit, "", 33, 41, 28, 14},
    // The combo's height in the template (120) is the height with its list dropped; closed, it
    // is as high as the edit fields beside it.
    {control_ids::kRatio, TemplateKind::kCombo, "", 95, 42, 30, 14},
    {control_ids::kBaseX, TemplateKind::kEdit, "", 42, 59, 82, 14},
    {control_ids::kBaseZ, TemplateKind::kEdit, "", 42, 77, 82, 14},
    {control_ids::kDensity1, TemplateKind::kFirstRadio, "1/1", 140, 50, 23, 10},
    {control_ids::kDensity2, TemplateKind::kRadio, "1/2", 140, 61, 23, 10},
    {control_ids::kDensity4, TemplateKind::kRadio, "1/4", 140, 73, 22, 10},
    {control_ids::kSurfaceFaces, TemplateKind::kFirstRadio, "3DFACE", 188, 50, 43, 10},
    {control_ids::kSurfaceBezier, TemplateKind::kRadio, "ベジェ曲面", 188, 60, 43, 10},
    {control_ids::kCreateShade, TemplateKind::kButton, "Shade 作成", 250, 30, 58, 14},
    {control_ids::kCreateDxf, TemplateKind::kButton, "DXF 作成", 250, 47, 58, 14},
    {control_ids::kAbort, TemplateKind::kButton, "処理中止", 250, 65, 58, 14},
    {control_ids::kAppAbout, TemplateKind::kButton, "TOLVENについて...", 159, 207, 91, 14},
    {control_ids::kOk, TemplateKind::kDefaultButton, "終了", 258, 207, 50, 14},
    {control_ids::kTileList, TemplateKind::kList, "", 7, 106, 301, 65},
    {kLabelId, TemplateKind::kLabel, "縦横比", 69, 44, 24, 8},
    {kLabelId, TemplateKind::kLabel, "海域", 14, 43, 16, 8},
    {kLabelId, TemplateKind::kLabel, "基点", 14, 63, 16, 8},
    {kLabelId, TemplateKind::kLabel, "X", 33, 62, 8, 8},
    {kLabelId, TemplateKind::kLabel, "Z", 33, 80, 8, 8},
    {control_ids::kName, TemplateKind::kEdit, "", 155, 7, 153, 14},
    {control_ids::kProgress, TemplateKind::kProgress, "", 7, 183, 301, 14},
    {kLabelId, TemplateKind::kLabel, "名前：", 131, 7, 20, 8},
};

// The controls beyond the template, where its layout leaves room: the button of the true-scale
// settings under the output buttons, the line that says how the last command ended, between the
// list and the progress bar, and the preview's button at the start of the bottom row (the column
// of output buttons is full). They take no tab stop, so the template's tab order stays.
inline constexpr TemplateControl kMainDialogAdditions[] = {
    {control_ids::kExportSettings, TemplateKind::kButton, "出力設定...", 250, 83, 58, 14},
    {control_ids::kOutcomeLine, TemplateKind::kLabel, "", 7, 172, 301, 10},
    {control_ids::kPreview, TemplateKind::kButton, "プレビュー...", 7, 207, 75, 14},
};

// The group boxes. They are made before the controls they frame so that they lie beneath them;
// taking no focus, they do not disturb the tab order.
struct TemplateGroup {
  const char* caption;
  int x, y, w, h;
};
inline constexpr TemplateGroup kMainDialogGroups[] = {
    {"作成オプション", 7, 26, 237, 72},
    {"ﾃﾞｰﾀ密度", 133, 38, 42, 53},
    {"DXF", 181, 38, 56, 53},
};

}  // namespace tolven
