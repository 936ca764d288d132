// CElevationApp: the application object. It runs the main dialog modally and ends the program
// when the dialog ends; it reads no command line, no settings and no environment of its own.
#pragma once

#include <wx/app.h>

#include <functional>
#include <string>
#include <vector>

namespace tolven::gui {

class MainWindow;

// Takes the user's language from the environment for the toolkit's texts and the system's
// messages (the dialog's own texts are Japanese whatever it is).
void UseUserLanguage();

// Builds the main dialog, runs it modally and destroys it. paths (the file system's bytes) load
// as if chosen in the open dialog once the dialog is on the screen; after that load, loaded is
// called with the window (tests look at it there and end the dialog).
void RunMainDialog(const std::vector<std::string>& paths,
                   const std::function<void(MainWindow&)>& loaded = {});

class CElevationApp : public wxApp {
 public:
  // The common set-up only; the command line is not looked at.
  bool OnInit() override;
  // Runs InitInstance; there is no message loop beyond the dialog's own.
  int OnRun() override;
  // RunMainDialog with the files on the command line. Returns false: the program ends.
  bool InitInstance();
};

}  // namespace tolven::gui
