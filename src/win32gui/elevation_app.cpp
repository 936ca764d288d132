#include "win32gui/elevation_app.h"

#include <commctrl.h>
#include <float.h>

#include "app/main_dialog.h"
#include "shade/win32_desktop.h"
#include "win32gui/main_window.h"

namespace tolven::win32gui {

BOOL CElevationApp::InitInstance() {
  // Double precision, rounding to nearest: the running sums of the outputs depend on it.
  _controlfp(_PC_53 | _RC_NEAR, _MCW_PC | _MCW_RC);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);

  MainWindow window(instance_);
  Win32Desktop desktop;
  CMainDialog dialog(window, desktop);
  window.SetCommandHandler([&dialog](int command_id) { dialog.OnCommand(command_id); });
  window.SetInitHandler([&dialog] { return dialog.OnInitDialog(); });
  window.RunModal();
  return FALSE;
}

}  // namespace tolven::win32gui
