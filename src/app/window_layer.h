// WindowLayer: every operation the main dialog needs of its window, and nothing of any toolkit.
//
// The wxWidgets dialog implements it for the program; the dialog tests implement it with a
// recording fake. All texts are cp932.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/user_message.h"
#include "options/conversion_options.h"

namespace tolven {

class WindowLayer {
 public:
  virtual ~WindowLayer() = default;

  virtual void EnableControl(int control_id, bool enabled) = 0;
  // The application icon as the window's big icon, then as its small icon.
  virtual void SetIcons() = 0;

  // The tile list (report view).
  virtual void InsertListColumn(int column, const std::string& heading, int width_pixels) = 0;
  virtual void DeleteAllListRows() = 0;
  virtual void InsertListRow(int row, const std::string& column0_text) = 0;
  virtual void SetListText(int row, int column, const std::string& text) = 0;

  // The progress bar.
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual void SetProgressPos(int position) = 0;
  virtual void DeltaProgressPos(int delta) = 0;

  // A modal message box with OK, an exclamation icon and the program's name as caption.
  virtual void ShowMessage(const UserMessage& message) = 0;
  // The open dialog (several files, every file shown): full paths, or nullopt when cancelled.
  virtual std::optional<std::vector<std::string>> ChooseTileFiles() = 0;
  // The save dialog (default extension "dxf", confirmation before replacing): nullopt on cancel.
  virtual std::optional<std::string> ChooseDxfPath() = 0;
  virtual void RunAboutBox() = 0;

  // Handles at most one pending event; returns at once when nothing is pending.
  virtual void PumpOneMessage() = 0;
  // How many pump calls of an output make one PumpOneMessage call, asked after each: every call
  // (1) unless the window has its own way of letting calls pass.
  virtual std::uint32_t PumpInterval() const { return 1; }
  // Pumps while an output waits for a slow file (every few milliseconds, not per point). Nothing
  // unless the window has its own clock for looking at events.
  virtual void PumpWhileWaiting() {}

  // The two directions of the exchange between the option controls and the option fields.
  // Saving: every field takes its control's value (a radio group with nothing checked gives -1).
  virtual void SaveOptionControls(ConversionOptions& options) = 0;
  // Loading: every control shows its field; the ratio combo selects ComboSelectionFor(...).
  virtual void LoadOptionControls(const ConversionOptions& options) = 0;

  // Ends the modal dialog with result.
  virtual void EndDialog(int result) = 0;
};

// The option choices as the indexes of their radio buttons, and back. A surface group with any
// other button checked, or none (-1), reads as the Bezier mesh; a density group as 1/4.
SurfaceType SurfaceTypeOfRadio(int index);
Density DensityOfRadio(int index);
int RadioOf(SurfaceType type);
int RadioOf(Density density);

// The 21 entries of the ratio combo's list: "100", "105", ... "200".
const std::vector<std::string>& RatioComboEntries();

// What the ratio combo shows when it loads text: the first list entry that begins with text,
// ignoring case, or else text itself.
std::string ComboSelectionFor(const std::vector<std::string>& entries, std::string_view text);

}  // namespace tolven
