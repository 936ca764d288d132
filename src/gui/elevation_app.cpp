#include "gui/elevation_app.h"

#include "app/main_dialog.h"
#include "gui/main_window.h"
#include "gui/program_dialog.h"

namespace tolven::gui {

bool CElevationApp::OnInit() {
  SetAppName("TOLVEN");
  return true;
}

int CElevationApp::OnRun() {
  InitInstance();
  return 0;
}

bool CElevationApp::InitInstance() {
  MainWindow window;
  CMainDialog dialog(window, ProgramDesktop());
  SetTopWindow(&window);
  WireProgramDialog(window, dialog);
  window.ShowModal();
  SetTopWindow(nullptr);
  return false;
}

}  // namespace tolven::gui
