#include "gui/elevation_app.h"

#include "app/main_dialog.h"
#include "gui/main_window.h"

#if defined(TOLVEN_HAVE_WX_DESKTOP)
#include "gui/wx_desktop.h"
#else
#include "gui/empty_desktop.h"
#endif

namespace tolven::gui {
namespace {

#if defined(TOLVEN_HAVE_WX_DESKTOP)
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
