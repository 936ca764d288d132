// CElevationApp: the application object. It runs the main dialog modally and ends the program
// when the dialog ends; it reads no command line, no settings and no environment of its own.
#pragma once

#include <wx/app.h>

namespace tolven::gui {

// Takes the user's language from the environment for the toolkit's texts and the system's
// messages (the dialog's own texts are Japanese whatever it is).
void UseUserLanguage();

class CElevationApp : public wxApp {
 public:
  // The common set-up only; the command line is not looked at.
  bool OnInit() override;
  // Runs InitInstance; there is no message loop beyond the dialog's own.
  int OnRun() override;
  // Builds the main dialog, runs it modally and destroys it. Returns false: the program ends.
  bool InitInstance();
};

}  // namespace tolven::gui
