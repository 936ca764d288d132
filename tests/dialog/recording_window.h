// RecordingWindow: a WindowLayer that records every call in order, holds what the controls would
// show, and plays back scripted user answers (file choices, save paths, clicks during a pump).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/preview_job.h"
#include "app/window_layer.h"
#include "shade/empty_desktop.h"

namespace tolven::testing {

class RecordingWindow : public WindowLayer {
 public:
  RecordingWindow();

  // WindowLayer
  void EnableControl(int control_id, bool enabled) override;
  void SetIcons() override;
  void InsertListColumn(int column, const std::string& heading, int width_pixels) override;
  void DeleteAllListRows() override;
  void InsertListRow(int row, const std::string& column0_text) override;
  void SetListText(int row, int column, const std::string& text) override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressPos(int position) override;
  void DeltaProgressPos(int delta) override;
  void ShowMessage(const UserMessage& message) override;
  std::optional<std::vector<std::string>> ChooseTileFiles() override;
  std::optional<std::string> ChooseDxfPath() override;
  void RunAboutBox() override;
  void PumpOneMessage() override;
  std::uint32_t PumpInterval() const override { return pump_interval_; }
  void SaveOptionControls(ConversionOptions& options) override;
  void LoadOptionControls(const ConversionOptions& options) override;
  void EndDialog(int result) override;
  // The additions beyond the template. They are kept apart from the record (calls()), which
  // holds the window layer's original operations only; tests read their effects below.
  std::optional<SavedPath> ChooseOutputPath(const std::vector<SaveType>& types,
                                            int preselected) override;
  bool RunExportSettings(ExportSettings& settings) override;
  void SetOutcomeLine(const std::string& text, const std::string& path) override {
    outcome_line_ = text + path;
  }
  void ResetFeedback() override {
    progress_pos_ = progress_min_;
    outcome_line_.clear();
    ++feedback_resets_;
  }
  void EnableOptionControls(bool enabled) override { option_controls_enabled_ = enabled; }
  void FocusControl(int control_id) override { focus_ = control_id; }
  bool ShadeAvailable() const override { return shade_available_; }
  // The preview window: waits for the picture (or, with ScriptPreviewClosedAtOnce, closes as it
  // opens) and keeps what it would show.
  void ShowPreview(PreviewJob& job) override;
  void EnablePreview(bool enabled) override { preview_enabled_ = enabled; }

  // Scripting. An answer queue that runs dry answers as the user's cancel would.
  void ScriptTileFiles(std::vector<std::string> paths) {
    tile_answers_.push_back({false, std::move(paths)});
  }
  void ScriptCancelTileFiles() { tile_answers_.push_back({true, {}}); }
  void ScriptDxfPath(std::string path) { dxf_answers_.emplace_back(std::move(path)); }
  void ScriptCancelDxfPath() { dxf_answers_.emplace_back(std::nullopt); }
  // The save dialog's answer with its file type (by the caption's start, e.g. "STL"); without
  // one, the save dialog answers from ScriptDxfPath with the first type.
  void ScriptOutput(std::string path, std::string type_caption_start) {
    output_answers_.push_back({std::move(path), std::move(type_caption_start)});
  }
  // The second dialog's answer: the settings it leaves (nullopt: the user cancels).
  void ScriptExportSettings(std::optional<ExportSettings> settings) {
    settings_answers_.push_back(std::move(settings));
  }
  void SetShadeAvailable(bool available) { shade_available_ = available; }
  void ScriptPreviewClosedAtOnce() { preview_closed_at_once_ = true; }
  // Runs action inside the n-th call of PumpOneMessage (counted from 1 over the whole test), as
  // a click handled by the pump would.
  void OnPump(int n, std::function<void()> action) { pump_actions_[n] = std::move(action); }
  // Runs action inside every call of PumpOneMessage, after any action of OnPump.
  void OnEveryPump(std::function<void()> action) { every_pump_ = std::move(action); }
  // Asks an output's pump to reach PumpOneMessage only every interval calls, as the real window
  // does (1, every call, by default).
  void SetPumpInterval(std::uint32_t interval) { pump_interval_ = interval; }

  // The record: one line per call, e.g. "EnableControl 1002 0" or "SetProgressRange 0 800".
  const std::vector<std::string>& calls() const { return calls_; }
  // The record with each run of identical lines written once with its count ("PumpOneMessage x40").
  std::vector<std::string> CondensedCalls() const;
  void ClearCalls() { calls_.clear(); }

  // What the window shows now.
  ConversionOptions controls;  // the option controls; tests type into them
  bool enabled(int control_id) const { return enabled_.at(control_id); }
  struct ListRow {
    std::string file;
    std::string map_name;
    bool operator==(const ListRow&) const = default;
  };
  const std::vector<ListRow>& list_rows() const { return rows_; }
  const std::vector<std::string>& list_columns() const { return columns_; }
  int progress_min() const { return progress_min_; }
  int progress_max() const { return progress_max_; }
  int progress_pos() const { return progress_pos_; }
  const std::vector<UserMessage>& messages() const { return messages_; }
  void ClearMessages() { messages_.clear(); }
  int pump_count() const { return pump_count_; }
  int about_boxes() const { return about_boxes_; }
  std::optional<int> end_result() const { return end_result_; }
  const std::string& outcome_line() const { return outcome_line_; }
  int feedback_resets() const { return feedback_resets_; }
  bool option_controls_enabled() const { return option_controls_enabled_; }
  // The option controls' state at every change, in order.
  int focus() const { return focus_; }
  // The file types of the save dialog's last showing, and the one preselected.
  const std::vector<SaveType>& save_types() const { return save_types_; }
  int save_preselected() const { return save_preselected_; }
  // The preview window's last showing: its picture (empty when it had none) and text (cp932).
  int previews_shown() const { return previews_shown_; }
  const preview::PreviewImage& preview_image() const { return preview_image_; }
  const std::string& preview_text() const { return preview_text_; }
  bool preview_enabled() const { return preview_enabled_; }
  // The settings the second dialog was shown with last.
  const std::optional<ExportSettings>& settings_shown() const { return settings_shown_; }

 private:
  void Record(std::string line) { calls_.push_back(std::move(line)); }

  std::vector<std::string> calls_;
  std::map<int, bool> enabled_;
  std::vector<std::string> columns_;
  std::vector<ListRow> rows_;
  int progress_min_ = 0;
  int progress_max_ = 100;  // the progress bar's own default range
  int progress_pos_ = 0;
  std::vector<UserMessage> messages_;
  struct TileAnswer {
    bool cancel;
    std::vector<std::string> paths;
  };
  std::deque<TileAnswer> tile_answers_;
  std::deque<std::optional<std::string>> dxf_answers_;
  std::map<int, std::function<void()>> pump_actions_;
  std::function<void()> every_pump_;
  int pump_count_ = 0;
  std::uint32_t pump_interval_ = 1;
  int about_boxes_ = 0;
  std::optional<int> end_result_;
  std::string outcome_line_;
  int feedback_resets_ = 0;
  bool option_controls_enabled_ = true;
  int focus_ = 0;
  bool shade_available_ = true;
  struct OutputAnswer {
    std::string path;
    std::string type_caption_start;
  };
  std::deque<OutputAnswer> output_answers_;
  std::vector<SaveType> save_types_;
  int save_preselected_ = -1;
  std::deque<std::optional<ExportSettings>> settings_answers_;
  std::optional<ExportSettings> settings_shown_;
  bool preview_closed_at_once_ = false;
  bool preview_enabled_ = false;
  int previews_shown_ = 0;
  preview::PreviewImage preview_image_;
  std::string preview_text_;
};

}  // namespace tolven::testing
