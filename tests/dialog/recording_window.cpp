/*
 * Plays the window for the dialog tests without showing anything: most calls add a line of text to
 * a log and update plain members that mirror what a user would see, so a test can check both the
 * order of calls and the final state. Questions to the user are answered from queues that a test
 * fills beforehand, one answer per call, and an empty queue counts as a cancel or is passed to the
 * base class. Previews, output path choices and export settings leave no line in the log. Pumping
 * messages runs the test's hooks, which lets a test act in the middle of a long command.
 */
#include "recording_window.h"

#include <gtest/gtest.h>

#include "app/control_ids.h"

namespace tolven::testing {

RecordingWindow::RecordingWindow() {
  // Before the dialog loads them the text controls are blank.
  controls = ConversionOptions{"", "", SurfaceType::kFaces, Density::kEveryPoint, "", "", ""};
  // A dialog template's buttons start enabled.
  for (int id : {control_ids::kOk, control_ids::kCreateShade, control_ids::kOpenMapData,
                 control_ids::kAbort, control_ids::kCreateDxf, control_ids::kAppAbout}) {
    enabled_[id] = true;
  }
}

void RecordingWindow::EnableControl(int control_id, bool enabled) {
  Record("EnableControl " + std::to_string(control_id) + (enabled ? " 1" : " 0"));
  enabled_[control_id] = enabled;
}

void RecordingWindow::ShowPreview(PreviewJob& job) {
  ++previews_shown_;
  if (preview_closed_at_once_) job.Stop();
  // The image and outcome are read only after the wait, when the job has ended. A stop must come
  // before it, or the picture would be finished first.
  job.Wait();
  preview_image_ =
      job.outcome().end == convert::ExportEnd::kDone ? job.image() : preview::PreviewImage{};
  preview_text_ = PreviewText(job);
}

void RecordingWindow::SetIcons() { Record("SetIcons"); }

void RecordingWindow::InsertListColumn(int column, const std::string& heading, int width_pixels) {
  Record("InsertListColumn " + std::to_string(column) + " " + heading + " " +
         std::to_string(width_pixels));
  columns_.insert(columns_.begin() + column, heading);
}

void RecordingWindow::DeleteAllListRows() {
  Record("DeleteAllListRows");
  rows_.clear();
}

void RecordingWindow::InsertListRow(int row, const std::string& column0_text) {
  Record("InsertListRow " + std::to_string(row) + " " + column0_text);
  // Inserting moves later rows down, as in a list control. The row may be at most the current
  // number of rows.
  rows_.insert(rows_.begin() + row, ListRow{column0_text, {}});
}

void RecordingWindow::SetListText(int row, int column, const std::string& text) {
  Record("SetListText " + std::to_string(row) + " " + std::to_string(column) + " " + text);
  // Column 0 is the file and any other column the map name. at() throws for a row not inserted
  // yet, and for -1 too, which the cast turns into a huge index.
  if (column == 0) {
    rows_.at(static_cast<std::size_t>(row)).file = text;
  } else {
    rows_.at(static_cast<std::size_t>(row)).map_name = text;
  }
}

void RecordingWindow::SetProgressRange(int minimum, int maximum) {
  Record("SetProgressRange " + std::to_string(minimum) + " " + std::to_string(maximum));
  progress_min_ = minimum;
  progress_max_ = maximum;
}

void RecordingWindow::SetProgressPos(int position) {
  Record("SetProgressPos " + std::to_string(position));
  progress_pos_ = position;
}

void RecordingWindow::DeltaProgressPos(int delta) {
  Record("DeltaProgressPos " + std::to_string(delta));
  progress_pos_ += delta;
}

void RecordingWindow::ShowMessage(const UserMessage& message) {
  Record("ShowMessage " + message.text);
  messages_.push_back(message);
}

std::optional<std::vector<std::string>> RecordingWindow::ChooseTileFiles() {
  Record("ChooseTileFiles");
  // No scripted answer means cancel. An answer with no paths is different: it returns an empty
  // list, which the dialog has to refuse itself.
  if (tile_answers_.empty()) return std::nullopt;
  TileAnswer answer = std::move(tile_answers_.front());
  tile_answers_.pop_front();
  if (answer.cancel) return std::nullopt;
  return std::move(answer.paths);
}

std::optional<std::string> RecordingWindow::ChooseDxfPath() {
  Record("ChooseDxfPath");
  if (dxf_answers_.empty()) return std::nullopt;
  auto answer = std::move(dxf_answers_.front());
  dxf_answers_.pop_front();
  // The queued answer is itself optional, so a scripted cancel comes out as nullopt.
  return answer;
}

std::optional<WindowLayer::SavedPath> RecordingWindow::ChooseOutputPath(
    const std::vector<SaveType>& types, int preselected) {
  // Kept before any answer is sought, so the offered types can be checked after a cancel as well.
  save_types_ = types;
  save_preselected_ = preselected;
  if (output_answers_.empty()) return WindowLayer::ChooseOutputPath(types, preselected);
  OutputAnswer answer = std::move(output_answers_.front());
  output_answers_.pop_front();
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (types[i].caption.rfind(answer.type_caption_start, 0) == 0) {
      // The index refers to the list passed in, so the caller can look up the chosen type there.
      return SavedPath{std::move(answer.path), static_cast<int>(i)};
    }
  }
  // A script that names a type not on offer fails the test at once, and the dialog sees a cancel.
  // The answer has already left the queue.
  ADD_FAILURE() << "no file type begins with " << answer.type_caption_start;
  return std::nullopt;
}

bool RecordingWindow::RunExportSettings(ExportSettings& settings) {
  settings_shown_ = settings;
  if (settings_answers_.empty()) return false;
  std::optional<ExportSettings> answer = std::move(settings_answers_.front());
  settings_answers_.pop_front();
  // On a cancel the caller's settings stay untouched; they are replaced only when an answer holds
  // new ones.
  if (!answer) return false;
  settings = *answer;
  return true;
}

void RecordingWindow::RunAboutBox() {
  Record("RunAboutBox");
  ++about_boxes_;
}

void RecordingWindow::PumpOneMessage() {
  Record("PumpOneMessage");
  // Counted before the lookup, so the first pump is number 1. The count only grows, so an action
  // set for one number runs once at most, and before the hook for every pump.
  ++pump_count_;
  if (auto action = pump_actions_.find(pump_count_); action != pump_actions_.end()) {
    action->second();
  }
  if (every_pump_) every_pump_();
}

void RecordingWindow::SaveOptionControls(ConversionOptions& options) {
  Record("SaveOptionControls");
  options = controls;
}

void RecordingWindow::LoadOptionControls(const ConversionOptions& options) {
  Record("LoadOptionControls");
  controls = options;
  // The ratio goes through the combo box's entries, so the control may show something other than
  // the option's own text.
  controls.ratio = ComboSelectionFor(RatioComboEntries(), options.ratio);
}

void RecordingWindow::EndDialog(int result) {
  Record("EndDialog " + std::to_string(result));
  end_result_ = result;
}

// Joins runs of equal neighbouring calls so that long progress sequences stay readable: A, A, B
// gives "A x2", "B". Equal calls with another between them stay apart.
std::vector<std::string> RecordingWindow::CondensedCalls() const {
  std::vector<std::string> condensed;
  for (std::size_t i = 0; i < calls_.size();) {
    std::size_t run = 1;
    while (i + run < calls_.size() && calls_[i + run] == calls_[i]) ++run;
    condensed.push_back(run == 1 ? calls_[i] : calls_[i] + " x" + std::to_string(run));
    i += run;
  }
  return condensed;
}

}  // namespace tolven::testing
