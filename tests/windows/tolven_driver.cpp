// tolven-driver.exe: works TOLVEN.EXE from outside, as a user would, through its window and its
// common dialogs: starts it, picks the tiles in its open dialog, sets the options, runs an export
// through its save dialog or a transfer to Shade, and ends it with its exit button.
//
//   tolven-driver.exe TOLVEN.EXE FOLDER NAME... [--radio ID]... [--preview]
//                     (--export PATH | --shade | --show)
//
// FOLDER and NAME are typed into the open dialog (the folder first, then the quoted names);
// --radio clicks a radio button (1016/1017 surface, 1018-1020 density); --export types PATH into
// the save dialog (--abort: and presses 処理中止 as soon as the export runs); --shade presses
// "Shade 作成" and waits for the transfer to end; --show leaves the loaded dialog on screen and
// prints its window rectangle "x y width height" (for a screenshot), ending it when a line arrives
// on standard input; with --preview it presses プレビュー... first, waits for the picture and
// prints the preview window's rectangle instead, closing it when the line arrives. Exit status 0
// when everything went as a user would see it; 1 with the reason otherwise.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/control_ids.h"

namespace {

namespace ids = tolven::control_ids;
using Clock = std::chrono::steady_clock;

// The file name field of the common file dialogs: a combo box (cmb13) in the Explorer style, an
// edit field (edt1) in the older one.
constexpr int kFileNameCombo = 0x47c;
constexpr int kFileNameEdit = 0x480;
// The folder box of the Explorer-style dialogs (cmb2).
constexpr int kFolderCombo = 0x471;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "tolven-driver: %s\n", why.c_str());
  std::exit(1);
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string Text(HWND window) {
  char text[1024] = {};
  ::SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

struct Search {
  DWORD process;
  HWND owner;  // nullptr: TOLVEN's main dialog itself
  HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<Search*>(lparam);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  char class_name[16] = {};
  ::GetClassNameA(window, class_name, sizeof class_name);
  if (process != search->process || std::string(class_name) != "#32770" ||
      !::IsWindowVisible(window)) {
    return TRUE;
  }
  const HWND owner = ::GetWindow(window, GW_OWNER);
  if (search->owner == nullptr ? owner == nullptr : owner == search->owner) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// A visible dialog of the process: its main dialog, or one that owner owns.
HWND FindDialog(DWORD process, HWND owner) {
  Search search{process, owner};
  ::EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void Command(HWND dialog, int id) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }

// Types text into a file dialog's name field and presses its OK button.
HWND FileNameField(HWND file_dialog) {
  if (const HWND combo = ::GetDlgItem(file_dialog, kFileNameCombo)) {
    HWND inner = ::FindWindowExA(combo, nullptr, "ComboBox", nullptr);
    if (const HWND edit =
            ::FindWindowExA(inner != nullptr ? inner : combo, nullptr, "Edit", nullptr)) {
      return edit;
    }
  }
  return ::GetDlgItem(file_dialog, kFileNameEdit);
}

void Type(HWND file_dialog, const std::string& text) {
  const HWND edit = FileNameField(file_dialog);
  if (edit == nullptr) Fail("the file dialog has no file name field");
  ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  ::PostMessageA(file_dialog, WM_COMMAND, IDOK, 0);
}

// The file dialog that main opens next (a different window than before).
HWND WaitForFileDialog(DWORD process, HWND main, HWND other_than = nullptr) {
  HWND dialog = nullptr;
  if (!WaitFor(
          [&] {
            dialog = FindDialog(process, main);
            return dialog != nullptr && dialog != other_than && FileNameField(dialog) != nullptr;
          },
          std::chrono::seconds(30))) {
    Fail("no file dialog opened");
  }
  return dialog;
}

// A message box of TOLVEN's is a failure: say what it said.
void FailOnMessage(DWORD process, HWND main) {
  const HWND box = FindDialog(process, main);
  if (box == nullptr || Text(box) != "TOLVEN") return;
  std::string said;
  for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    said += Text(child) + " ";
  }
  Fail("TOLVEN.EXE showed a message: " + said);
}

// The preview window of the process once it shows its picture (its text then gives the picture's
// size in pixels), or nullptr.
HWND FindShownPreview(DWORD process) {
  struct Found {
    DWORD process;
    HWND window = nullptr;
  } found{process};
  ::EnumWindows(
      [](HWND window, LPARAM lparam) -> BOOL {
        auto* found = reinterpret_cast<Found*>(lparam);
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        char class_name[32] = {};
        ::GetClassNameA(window, class_name, sizeof class_name);
        if (process != found->process || std::string(class_name) != "TolvenPreview" ||
            !::IsWindowVisible(window))
          return TRUE;
        for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
          if (Text(child).find("ピクセル") != std::string::npos) found->window = window;
        }
        return found->window == nullptr;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4)
    Fail(
        "usage: tolven-driver.exe TOLVEN.EXE FOLDER NAME... (--export PATH "
        "[--abort]|--shade|--show)");
  const std::string program = argv[1];
  const std::string folder = argv[2];
  std::vector<std::string> names;
  std::vector<int> radios;
  std::string export_path;
  bool shade = false;
  bool show = false;
  bool abort = false;
  bool preview = false;
  for (int i = 3; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--radio" && i + 1 < argc) {
      radios.push_back(std::atoi(argv[++i]));
    } else if (argument == "--export" && i + 1 < argc) {
      export_path = argv[++i];
    } else if (argument == "--shade") {
      shade = true;
    } else if (argument == "--show") {
      show = true;
    } else if (argument == "--abort") {
      abort = true;
    } else if (argument == "--preview") {
      preview = true;
    } else {
      names.push_back(argument);
    }
  }

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::string command_line = "\"" + program + "\"";
  if (!::CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
    Fail("cannot start " + program);
  }
  ::CloseHandle(info.hThread);
  const DWORD process = info.dwProcessId;
  HWND main = nullptr;
  if (!WaitFor([&] { return (main = FindDialog(process, nullptr)) != nullptr; },
               std::chrono::seconds(30))) {
    Fail("TOLVEN.EXE showed no main dialog");
  }
  if (Text(main) != "TOLVEN") Fail("the main dialog is titled " + Text(main));

  // Open map data: the folder first, then the names in it.
  Command(main, ids::kOpenMapData);
  const HWND open = WaitForFileDialog(process, main);
  Type(open, folder);
  // The dialog has gone into the folder once its folder box (cmb2) names it.
  const std::string folder_name = folder.substr(folder.find_last_of('\\') + 1);
  if (!WaitFor([&] { return Text(::GetDlgItem(open, kFolderCombo)) == folder_name; },
               std::chrono::seconds(30))) {
    Fail("the open dialog did not go into " + folder);
  }
  std::string quoted;
  for (const std::string& name : names) quoted += "\"" + name + "\" ";
  Type(open, quoted);
  if (!WaitFor(
          [&] { return FindDialog(process, main) == nullptr && Enabled(main, ids::kCreateDxf); },
          std::chrono::seconds(30))) {
    FailOnMessage(process, main);
    Fail("the tiles were not loaded");
  }
  for (const int radio : radios) ::SendMessageA(::GetDlgItem(main, radio), BM_CLICK, 0, 0);

  if (!export_path.empty()) {
    Command(main, ids::kCreateDxf);
    const HWND save = WaitForFileDialog(process, main);
    Type(save, export_path);
  } else if (shade) {
    Command(main, ids::kCreateShade);
  }
  if (!export_path.empty() || shade) {
    // Busy, then idle again: the open button tells.
    WaitFor([&] { return !Enabled(main, ids::kOpenMapData); }, std::chrono::seconds(20));
    // The click on 処理中止 waits in the queue until the output's pump takes it.
    if (abort) Command(main, ids::kAbort);
    if (!WaitFor([&] { return Enabled(main, ids::kOpenMapData) && !Enabled(main, ids::kAbort); },
                 std::chrono::seconds(300))) {
      Fail("the output did not end");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    FailOnMessage(process, main);
  }
  HWND preview_window = nullptr;
  if (preview) {
    Command(main, ids::kPreview);
    if (!WaitFor([&] { return (preview_window = FindShownPreview(process)) != nullptr; },
                 std::chrono::seconds(60))) {
      FailOnMessage(process, main);
      Fail("the preview window showed no picture");
    }
  }
  if (show) {
    RECT rect;
    ::GetWindowRect(preview_window != nullptr ? preview_window : main, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
  }
  if (preview_window != nullptr) {
    ::PostMessageA(preview_window, WM_CLOSE, 0, 0);
    if (!WaitFor([&] { return ::IsWindowEnabled(main) != FALSE; }, std::chrono::seconds(30)))
      Fail("the preview window did not close");
  }

  Command(main, ids::kOk);
  if (::WaitForSingleObject(info.hProcess, 30000) != WAIT_OBJECT_0) {
    ::TerminateProcess(info.hProcess, 1);
    Fail("TOLVEN.EXE did not end at its exit button");
  }
  DWORD code = 1;
  ::GetExitCodeProcess(info.hProcess, &code);
  ::CloseHandle(info.hProcess);
  if (code != 0) Fail("TOLVEN.EXE ended with status " + std::to_string(code));
  return 0;
}
