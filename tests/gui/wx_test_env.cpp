/*
 * Starts wxWidgets once for the test binary and lets tests drive real windows without a user. A
 * global environment, registered during static initialisation, sets up the application, the dialog
 * hook and an active event loop before the first test, and takes them down after the last. While
 * registered, the hook answers modal dialogs from inside their ShowModal call and appends what
 * they showed to a record that stays until a test clears it. The remaining helpers handle toolkit
 * events for a limited time, or send real mouse and key input through xdotool.
 */
#include "wx_test_env.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "gui/elevation_app.h"
#include "gui/main_window.h"
#include "gui/preview_window.h"

namespace tolven::gui::testing {
namespace {

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }  // no command line
};

void PrintingAssertHandler(const wxString& file, int line, const wxString& function,
                           const wxString& condition, const wxString& message) {
  std::fprintf(stderr, "wx assertion failed: %s:%d in %s: %s %s\n",
               static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(function.utf8_str()),
               static_cast<const char*>(condition.utf8_str()),
               static_cast<const char*>(message.utf8_str()));
}

// Starts the toolkit before the first test and stops it after the last.
class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxSetAssertHandler(PrintingAssertHandler);
    // Has to precede wxEntryStart, which would otherwise make an application object of its own.
    wxApp::SetInstance(new TestApp);
    static int argc = 1;
    static char name[] = "tolven_gui_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run the GUI tests under xvfb-run";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    Dialogs().Register();
    // The pump and the tests' event handling need an active event loop, as the dialog's modal
    // loop is in the program.
    loop_ = new wxGUIEventLoop;
    wxEventLoopBase::SetActive(loop_);
  }
  void TearDown() override {
    Dialogs().Unregister();
    // The active loop is cleared before it is deleted, so the toolkit is not left with a dangling
    // pointer.
    wxEventLoopBase::SetActive(nullptr);
    delete loop_;
    wxTheApp->OnExit();
    wxEntryCleanup();
  }

 private:
  wxEventLoopBase* loop_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

void CollectTexts(wxWindow* window, std::vector<wxString>& texts) {
  for (wxWindow* child : window->GetChildren()) {
    if (dynamic_cast<wxStaticText*>(child) != nullptr) texts.push_back(child->GetLabel());
    CollectTexts(child, texts);
  }
}

}  // namespace

// Returning wxID_NONE lets the dialog open as usual; any other value becomes the result of
// ShowModal, and the dialog is not shown.
int DialogAnswerer::Enter(wxDialog* dialog) {
  // The main dialog itself runs for real, and so does its preview window (tests look at it and
  // close it themselves); only what they open is answered.
  if (!answer || dynamic_cast<MainWindow*>(dialog) != nullptr ||
      dynamic_cast<PreviewWindow*>(dialog) != nullptr)
    return wxID_NONE;
  ShownDialog record;
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
    record.kind = "message";
    record.caption = box->GetCaption();
    record.message = box->GetMessage();
    record.style = box->GetMessageDialogStyle();
  } else if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
    record.kind = "file";
    record.caption = files->GetTitle();
    record.folder = files->GetDirectory();
    record.style = files->GetWindowStyle();
  } else {
    record.kind = dialog->GetClassInfo()->GetClassName();
    record.caption = dialog->GetTitle();
    CollectTexts(dialog, record.texts);
  }
  // Recorded before inspect runs, so a test's callback finds the current dialog at shown.back().
  shown.push_back(record);
  if (inspect) inspect(dialog);
  if (record.kind == "file") return wxID_CANCEL;
  // File dialogs have already left with Cancel, and dialogs that are not message boxes keep style
  // 0, so they get OK.
  return (record.style & wxYES_NO) != 0 ? wxID_YES : wxID_OK;
}

DialogAnswerer& Dialogs() {
  // Never deleted, so the reference stays valid through static destruction at exit.
  static DialogAnswerer* answerer = new DialogAnswerer;
  return *answerer;
}

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    // Handles events queued within wxWidgets itself and deletes windows that Destroy has
    // scheduled.
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    // Past the limit done() is asked once more, so a condition met at the last moment still
    // counts.
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ProcessEventsFor(std::chrono::milliseconds duration) {
  ProcessEventsUntil([] { return false; }, duration);
}

unsigned long XWindowOf(wxWindow* window) {
  using WidgetGetWindow = void* (*)(void*);
  using X11WindowGetXid = unsigned long (*)(void*);
  // Both functions are looked up at run time among the libraries already loaded; a GTK without X11
  // support yields null for the second, and the result is then 0.
  const auto get_window =
      reinterpret_cast<WidgetGetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
  const auto get_xid =
      reinterpret_cast<X11WindowGetXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
  if (get_window == nullptr || get_xid == nullptr || window == nullptr) return 0;
  void* gdk_window = get_window(window->GetHandle());
  return gdk_window == nullptr ? 0 : get_xid(gdk_window);
}

bool Xdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool ClickOn(wxWindow* window) {
  const wxRect rect = window->GetScreenRect();
  const wxPoint centre(rect.x + rect.width / 2, rect.y + rect.height / 2);
  // A synchronous move to where the pointer already is would wait for motion that never comes.
  if (wxGetMousePosition() == centre) return Xdotool("click 1");
  return Xdotool("mousemove --sync " + std::to_string(centre.x) + " " + std::to_string(centre.y) +
                 " click 1");
}

bool PressKeys(wxWindow* top_level, const std::string& keys) {
  const unsigned long xid = XWindowOf(top_level);
  if (xid == 0) return false;
  // xdotool's key command types into whatever window has the focus, so nothing is typed unless the
  // focus change succeeded.
  return Xdotool("windowfocus --sync " + std::to_string(xid)) && Xdotool("key " + keys);
}

}  // namespace tolven::gui::testing
