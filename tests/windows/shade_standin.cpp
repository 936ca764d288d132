// shade-standin.exe: a stand-in for Shade on Windows, for the tests only. Its main window is
// titled like "terrain - Shade"; command 32874 opens its "名前" dialog (edit 1023, button 1) and
// 33372 its "座標値の数値入力" dialog (check box 1198, edits 1066 to 1068, buttons 1200, 1202
// and 1), each created a little after the command and shown a little later still, as the
// stand-in of the Linux tests does. It records what it is given as the lines shade-trace prints:
// "name TEXT", "check N", "line", "point X Y Z" (the texts as the dialog holds them) and "end".
//
//   shade-standin.exe [--trace FILE] [--title TITLE] [--once]
//
// --once ends the program when command 32826, the last of a transfer, arrives.
#include <windows.h>

#include <cstdio>
#include <string>

#include "shade/shade_link.h"
#include "shade_standin_ids.h"

namespace {

// WM_TIMER tells the timers apart by these numbers alone, so they must differ. Each dialog uses
// two in turn: its create timer starts its show timer.
constexpr UINT_PTR kCreateNameTimer = 1;
constexpr UINT_PTR kCreateCoordinateTimer = 2;
constexpr UINT_PTR kShowNameTimer = 3;
constexpr UINT_PTR kShowCoordinateTimer = 4;
// SetTimer raises periods below USER_TIMER_MINIMUM, 10 ms, to that minimum, so a dialog is shown
// some 20 ms after its command at the earliest.
constexpr UINT kDelayMs = 3;

// State shared by the window procedures and main. They all run on the one thread that pumps
// messages, so it needs no lock.
struct StandIn {
  HINSTANCE instance = nullptr;
  HWND main = nullptr;
  // Set when the create timer fires and null again after OK, which is how the show timer knows
  // whether the dialog still exists.
  HWND name_dialog = nullptr;
  HWND coordinate_dialog = nullptr;
  // The check box's own procedure, which CheckBoxProc replaces and passes every message on to.
  WNDPROC check_box_procedure = nullptr;
  std::FILE* trace = nullptr;
  bool once = false;
};
StandIn g_shade;

// Writes the bytes unchanged, in the encoding the controls returned them in. Without --trace it
// does nothing. Lines may stay in the stream's buffer until main closes the file.
void Trace(const std::string& line) {
  if (g_shade.trace == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), g_shade.trace);
  std::fputc('\n', g_shade.trace);
}

std::string ItemText(HWND dialog, int id) {
  const HWND item = ::GetDlgItem(dialog, id);
  const int length = ::GetWindowTextLengthA(item);
  // One more than the length, for the terminating zero: "12.5" needs 5 bytes, of which 4 are kept
  // below. An empty control gives an empty string.
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  const int copied = ::GetWindowTextA(item, text.data(), static_cast<int>(text.size()));
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

// The check box sees every BM_SETCHECK, which a dialog procedure would not.
LRESULT CALLBACK CheckBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // wparam is the new state, so ticking the box gives "check 1" and clearing it "check 0".
  if (message == BM_SETCHECK) Trace("check " + std::to_string(wparam));
  // Without this call the box would never change its state or draw itself. CallWindowProcA is
  // needed because the saved value may be a handle and not a plain function address.
  return ::CallWindowProcA(g_shade.check_box_procedure, window, message, wparam, lparam);
}

INT_PTR CALLBACK NameDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return FALSE;
  if (message == WM_COMMAND && LOWORD(wparam) == tolven::kShadeOkControl) {
    // Read before the dialog is destroyed, as its edit field goes with it.
    Trace("name " + ItemText(dialog, tolven::kShadeNameControl));
    ::DestroyWindow(dialog);
    // A show timer still pending then finds null and leaves the dead window alone.
    g_shade.name_dialog = nullptr;
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK CoordinateDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // The controls exist by WM_INITDIALOG and no command has been handled yet, so no later
    // BM_SETCHECK is missed.
    const HWND check_box = ::GetDlgItem(dialog, tolven::kShadeCheckControl);
    g_shade.check_box_procedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(check_box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CheckBoxProc)));
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  // Notifications from the edit fields arrive here as well and fall through to the default case.
  switch (LOWORD(wparam)) {
    case tolven::kShadeLineControl:
      Trace("line");
      return TRUE;
    case tolven::kShadePointControl:
      // The fields are read at the moment of the press, so a sender must have filled all three
      // before it.
      Trace("point " + ItemText(dialog, tolven::kShadeXControl) + " " +
            ItemText(dialog, tolven::kShadeYControl) + " " +
            ItemText(dialog, tolven::kShadeZControl));
      return TRUE;
    case tolven::kShadeOkControl:
      Trace("end");
      ::DestroyWindow(dialog);
      g_shade.coordinate_dialog = nullptr;
      return TRUE;
    default:
      return FALSE;
  }
}

// Commands only start a timer and return, so a sender never finds the dialog ready as soon as its
// command is handled and has to wait for it. Repeating a command before its timer fires restarts
// that timer and still gives one dialog.
LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case tolven::ShadeNameDialogCommand:
          ::SetTimer(window, kCreateNameTimer, kDelayMs, nullptr);
          return 0;
        case tolven::ShadeCoordinateDialogCommand:
          ::SetTimer(window, kCreateCoordinateTimer, kDelayMs, nullptr);
          return 0;
        case tolven::ShadeLastCommand:
          if (g_shade.once) ::PostQuitMessage(0);
          return 0;
        default:
          return 0;
      }
    // Windows timers repeat until they are killed; without stopping it first, a create timer would
    // open another dialog at every period.
    case WM_TIMER:
      ::KillTimer(window, wparam);
      switch (wparam) {
        case kCreateNameTimer:
          g_shade.name_dialog =
              ::CreateDialogParamA(g_shade.instance, MAKEINTRESOURCEA(TOLVEN_STANDIN_NAME_DIALOG),
                                   window, &NameDialogProc, 0);
          ::SetTimer(window, kShowNameTimer, kDelayMs, nullptr);
          break;
        case kCreateCoordinateTimer:
          g_shade.coordinate_dialog = ::CreateDialogParamA(
              g_shade.instance, MAKEINTRESOURCEA(TOLVEN_STANDIN_COORDINATE_DIALOG), window,
              &CoordinateDialogProc, 0);
          ::SetTimer(window, kShowCoordinateTimer, kDelayMs, nullptr);
          break;
        case kShowNameTimer:
          // Null when OK was handled before this timer fired, or when the dialog could not be
          // created.
          if (g_shade.name_dialog != nullptr) ::ShowWindow(g_shade.name_dialog, SW_SHOW);
          break;
        case kShowCoordinateTimer:
          if (g_shade.coordinate_dialog != nullptr) {
            ::ShowWindow(g_shade.coordinate_dialog, SW_SHOW);
          }
          break;
        default:
          break;
      }
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcA(window, message, wparam, lparam);
  }
}

int Usage() {
  std::fputs("usage: shade-standin.exe [--trace FILE] [--title TITLE] [--once]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title = "terrain - Shade";
  const char* trace_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An option that lacks its value because it comes last matches no branch and ends in the usage
    // text.
    if (argument == "--once") {
      g_shade.once = true;
    } else if (argument == "--trace" && i + 1 < argc) {
      trace_path = argv[++i];
    } else if (argument == "--title" && i + 1 < argc) {
      title = argv[++i];
    } else {
      return Usage();
    }
  }
  if (trace_path != nullptr) {
    // Binary mode keeps line ends as a single newline, without the carriage return that text mode
    // adds on Windows. The file is opened before the window exists, so a bad path fails before any
    // sender can find the window.
    g_shade.trace = std::fopen(trace_path, "wb");
    if (g_shade.trace == nullptr) {
      std::fprintf(stderr, "shade-standin: cannot create %s\n", trace_path);
      return 1;
    }
  }
  g_shade.instance = ::GetModuleHandleA(nullptr);
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = &MainProc;
  window_class.hInstance = g_shade.instance;
  window_class.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  // A system colour passed as a class brush must have 1 added to it.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  window_class.lpszClassName = "TolvenShadeStandIn";
  ::RegisterClassA(&window_class);
  g_shade.main = ::CreateWindowExA(0, window_class.lpszClassName, title.c_str(),
                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 480, 320, nullptr,
                                   nullptr, g_shade.instance, nullptr);
  // Also catches a failed class registration, since the window cannot be created without its
  // class.
  if (g_shade.main == nullptr) return 1;
  MSG message;
  // GetMessageA gives 0 for WM_QUIT and -1 on an error; both end the loop.
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  // Closing writes out the buffered lines, so a full disk may show up only here and must turn into
  // a failing exit status.
  if (g_shade.trace != nullptr && std::fclose(g_shade.trace) != 0) return 1;
  return 0;
}
