// The wxWidgets set-up of the GUI tests: one application for the whole test binary, an assertion
// handler that prints (a failed assertion must not open a dialog that hangs a headless run), and a
// modal-dialog hook that answers every message box and about box and records what it showed.
#pragma once

#include <wx/modalhook.h>
#include <wx/string.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace tolven::gui::testing {

struct ShownDialog {
  wxString kind;  // "message" or the dialog's class name
  wxString caption;
  wxString message;             // message boxes only
  long style = 0;               // message boxes only
  std::vector<wxString> texts;  // the static texts of other dialogs
  wxString folder;              // file dialogs only: the folder they start in
};

// Records every modal dialog and closes it at once: message boxes with OK or Yes, file dialogs
// with Cancel (there is no file to give them), other dialogs with OK.
class DialogAnswerer : public wxModalDialogHook {
 public:
  std::vector<ShownDialog> shown;
  // Called with each dialog before it is answered (tests look into it); may be empty.
  std::function<void(wxDialog*)> inspect;
  // When false, dialogs are shown for real (screenshots).
  bool answer = true;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};

DialogAnswerer& Dialogs();

// Handles events until done() holds or timeout passes; returns done().
bool ProcessEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Handles events for a while (for painting, or for events that should have no effect).
void ProcessEventsFor(std::chrono::milliseconds duration);

// The X window id of a top-level window (0 when the display is not X11).
unsigned long XWindowOf(wxWindow* window);
// Runs xdotool with arguments; true when it succeeded.
bool Xdotool(const std::string& arguments);
// A real mouse click in the middle of window, through the X server.
bool ClickOn(wxWindow* window);
// Gives the keyboard focus of the X server to top-level window, then types keys (xdotool names).
bool PressKeys(wxWindow* top_level, const std::string& keys);

}  // namespace tolven::gui::testing
