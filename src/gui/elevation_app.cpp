#include "gui/elevation_app.h"

#include "app/main_dialog.h"
#include "gui/main_window.h"

#if defined(_WIN32)
#include "platform/win32_desktop.h"
#elif defined(TOLVEN_HAVE_WX_DESKTOP)
#include "gui/wx_desktop.h"
#else
#include "shade/empty_desktop.h"
#endif

namespace tolven::gui {
namespace {

#if defined(_WIN32)
// On Windows the Shade link sees the whole desktop, Shade's windows included.
using ProgramDesktop = platform::Win32Desktop;
#elif defined(TOLVEN_HAVE_WX_DESKTOP)
// Elsewhere only TOLVEN's own windows: Shade runs on Windows alone.
using ProgramDesktop = WxDesktop;
#else
using ProgramDesktop = EmptyDesktop;
#endif

}  // namespace

bool CElevationApp::OnInit() {
  SetAppName("TOLVEN");
  CommonSetUp();
  return true;
}

int CElevationApp::OnRun() {
  InitInstance();
  return 0;
}

bool CElevationApp::InitInstance() {
  MainWindow window;
  ProgramDesktop desktop;
  CMainDialog dialog(window, desktop);
  window.SetCommandHandler([&dialog](int command_id) { dialog.OnCommand(command_id); });
  SetTopWindow(&window);
  dialog.OnInitDialog();
  window.ShowModal();
  SetTopWindow(nullptr);
  return false;
}

}  // namespace tolven::gui
