/*
 * Chooses the desktop at compile time and connects window to dialog. The command handler keeps a
 * reference to the dialog, which must outlive its use.
 */
#include "gui/program_dialog.h"

#if defined(_WIN32)
#include "shade/win32_desktop.h"
#else
#include "shade/empty_desktop.h"
#endif

namespace tolven::gui {

Desktop& ProgramDesktop() {
#if defined(_WIN32)
  static Win32Desktop desktop;
#else
  static EmptyDesktop desktop;
#endif
  return desktop;
}

void WireProgramDialog(MainWindow& window, CMainDialog& dialog) {
  window.SetCommandHandler([&dialog](int command_id) { dialog.OnCommand(command_id); });
  dialog.OnInitDialog();
}

}  // namespace tolven::gui
