#include "gui/elevation_app.h"

#include <wx/translation.h>
#include <wx/uilocale.h>

#include <clocale>

#include "app/main_dialog.h"
#include "gui/main_window.h"
#include "gui/program_dialog.h"
#include "gui/wx_text.h"

namespace tolven::gui {

void UseUserLanguage() {
  // The C library's and the toolkit's locale from the environment (LANG, LC_ALL): the toolkit's
  // own texts (the file dialogs, the buttons of message boxes) and the system's reasons for a
  // failure (strerror) then speak the user's language. Numbers keep the C locale: the options
  // are read with "." as the decimal point whatever the user's locale.
  if (!wxUILocale::UseDefault()) return;
  std::setlocale(LC_NUMERIC, "C");
  if (wxTranslations::Get() == nullptr) wxTranslations::Set(new wxTranslations);
  wxTranslations::Get()->AddStdCatalog();  // Debian's wx3.2-i18n
}

bool CElevationApp::OnInit() {
  SetAppName("TOLVEN");
  UseUserLanguage();
  return true;
}

int CElevationApp::OnRun() {
  InitInstance();
  return 0;
}

void RunMainDialog(const std::vector<std::string>& paths,
                   const std::function<void(MainWindow&)>& loaded) {
  MainWindow window;
  CMainDialog dialog(window, ProgramDesktop());
  wxTheApp->SetTopWindow(&window);
  WireProgramDialog(window, dialog);
  // Files on the command line (a file manager's "open with", the desktop entry's %F) load as if
  // chosen in the open dialog, once the dialog is on the screen.
  if (!paths.empty() || loaded) {
    window.CallAfter([&window, &dialog, &paths, &loaded] {
      if (!paths.empty()) window.RunAsCommand([&dialog, &paths] { dialog.OpenMapData(paths); });
      if (loaded) loaded(window);
    });
  }
  window.ShowModal();
  wxTheApp->SetTopWindow(nullptr);
}

bool CElevationApp::InitInstance() {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) paths.push_back(ToFileSystem(argv[i]));
  RunMainDialog(paths);
  return false;
}

}  // namespace tolven::gui
