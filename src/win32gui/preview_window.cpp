/*
 * Runs a modal window around a picture job: a timer polls the job, moves the bar and, once the job
 * is done, turns its picture into a bitmap that painting copies to the screen. One PreviewState on
 * the stack of RunPreviewWindow holds what the functions share; the window procedure reaches it
 * through the window's user data, so it has to outlive the window. A message loop of its own runs
 * until the close handler sets closed or the quit message arrives. Both ways out stop the job,
 * enable the owner and then destroy the window.
 */
#include "win32gui/preview_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolven::win32gui {
namespace {

constexpr char kClassName[] = "TolvenPreview";
constexpr int kProgressId = 100;
constexpr int kTextId = 101;
constexpr int kCloseId = IDCANCEL;
constexpr UINT_PTR kPollTimer = 1;
// The job is looked at this often: the bar moves smoothly, and an idle window costs nothing.
constexpr UINT kPollMilliseconds = 50;
// The bar counts thousandths of the job's rows, so its range is fixed before the row total is
// known.
constexpr int kProgressRange = 1000;
constexpr int kMargin = 8;
constexpr int kTextLines = 3;
// Strings of this file are compiled to cp932 (-fexec-charset), the system's ANSI code page.
constexpr char kClose[] = "閉じる";

struct PreviewState {
  PreviewJob* job = nullptr;
  const PreviewObserver* observer = nullptr;
  HWND owner = nullptr;
  // Set once by Finish. A WM_TIMER message can still be queued after KillTimer, and Poll ignores
  // it because of this flag.
  bool finished = false;
  // Ends the message loop, and tells the code after it that WM_CLOSE has already done the cleanup.
  bool closed = false;
  // The picture as a top-down 24-bit DIB (blue, green, red; rows padded to four bytes).
  std::vector<unsigned char> bits;
  BITMAPINFO info = {};
  int picture_width = 0;  // as drawn (scaled down to fit the screen)
  int picture_height = 0;
  HFONT font = nullptr;
  int line_height = 16;
};

// The room the picture may take: two thirds of the work area, so that the text fits under it.
SIZE PictureRoom() {
  RECT work;
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // A work area of 1920 x 1040 gives 1280 x 693; the lower limits count only on very small
  // screens.
  return {std::max(200L, (work.right - work.left) * 2 / 3),
          std::max(150L, (work.bottom - work.top) * 2 / 3)};
}

// Stacks picture, bar, text and button from the top with a margin between them. For a picture of
// 480 x 320 and lines of 16, the text starts at 360, the button at 416, and the client area is 496
// x 448. A narrow picture still gets 360 pixels of width for the text.
void Layout(HWND hwnd, PreviewState& state, bool resize) {
  const int width = std::max(state.picture_width, 360);
  const int text_top = kMargin + state.picture_height + kMargin + 16 + kMargin;
  const int text_height = state.line_height * kTextLines;
  const int button_top = text_top + text_height + kMargin;
  const int client_width = width + 2 * kMargin;
  const int client_height = button_top + 24 + kMargin;
  ::MoveWindow(::GetDlgItem(hwnd, kProgressId), kMargin, kMargin + state.picture_height + kMargin,
               width, 16, TRUE);
  ::MoveWindow(::GetDlgItem(hwnd, kTextId), kMargin, text_top, width, text_height, TRUE);
  ::MoveWindow(::GetDlgItem(hwnd, kCloseId), client_width - kMargin - 80, button_top, 80, 24, TRUE);
  if (!resize) return;
  RECT frame = {0, 0, client_width, client_height};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrA(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrA(hwnd, GWL_EXSTYLE)));
  const int frame_width = frame.right - frame.left;
  const int frame_height = frame.bottom - frame.top;
  RECT work;
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // A frame larger than the work area would get a negative offset; the maximum keeps its top left
  // corner, and so the caption, within reach.
  const int x = std::max<int>(work.left, work.left + (work.right - work.left - frame_width) / 2);
  const int y = std::max<int>(work.top, work.top + (work.bottom - work.top - frame_height) / 2);
  ::SetWindowPos(hwnd, nullptr, x, y, frame_width, frame_height, SWP_NOZORDER);
}

// The job's picture as the DIB the window draws, scaled down (box averaging) to fit the room.
void TakePicture(PreviewState& state) {
  const preview::PreviewImage& image = state.job->image();
  // With no pixels the bits stay empty, so Paint goes on drawing the blank.
  if (image.width <= 0 || image.height <= 0) return;
  const SIZE room = PictureRoom();
  // The smaller ratio keeps the proportions and 1.0 prevents enlarging: 2560 x 1280 in a room of
  // 1280 x 693 is scaled by 0.5 to 1280 x 640.
  const double scale = std::min({1.0, static_cast<double>(room.cx) / image.width,
                                 static_cast<double>(room.cy) / image.height});
  const int width = std::max(1, static_cast<int>(image.width * scale));
  const int height = std::max(1, static_cast<int>(image.height * scale));
  // Rounds the row up to a multiple of four bytes: 5 pixels take 15 bytes, so the stride is 16.
  const int stride = (width * 3 + 3) & ~3;
  state.bits.assign(static_cast<std::size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    const int y0 = y * image.height / height;
    // Each output row averages the source rows from y0 up to, not including, y1, and the next row
    // starts where this one ends: 5 rows drawn as 2 give rows 0-1 and 2-4. At least one row is
    // taken, so the divisor below is never zero.
    const int y1 = std::max(y0 + 1, (y + 1) * image.height / height);
    for (int x = 0; x < width; ++x) {
      const int x0 = x * image.width / width;
      const int x1 = std::max(x0 + 1, (x + 1) * image.width / width);
      unsigned sum[3] = {0, 0, 0};
      for (int v = y0; v < y1; ++v) {
        for (int u = x0; u < x1; ++u) {
          const unsigned char* pixel =
              image.rgb.data() + (static_cast<std::size_t>(v) * image.width + u) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += pixel[c];
        }
      }
      const unsigned count = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      unsigned char* out = state.bits.data() + static_cast<std::size_t>(y) * stride + x * 3;
      // A DIB holds blue, green, red.
      out[0] = static_cast<unsigned char>((sum[2] + count / 2) / count);
      // Adding half the count rounds to the nearest value: a sum of 7 over 4 pixels gives 2, not
      // 1.
      out[1] = static_cast<unsigned char>((sum[1] + count / 2) / count);
      out[2] = static_cast<unsigned char>((sum[0] + count / 2) / count);
    }
  }
  state.info = {};
  state.info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  state.info.bmiHeader.biWidth = width;
  state.info.bmiHeader.biHeight = -height;  // top-down: the rows from the north
  state.info.bmiHeader.biPlanes = 1;
  state.info.bmiHeader.biBitCount = 24;
  state.info.bmiHeader.biCompression = BI_RGB;
  state.picture_width = width;
  state.picture_height = height;
}

// The order matters: the job is waited for before its outcome and image are read, and Layout
// follows TakePicture because that changes the picture's size. UpdateWindow paints at once, so the
// observer meets the final window. Without a picture the blank stays and only the text changes.
void Finish(HWND hwnd, PreviewState& state) {
  ::KillTimer(hwnd, kPollTimer);
  state.finished = true;
  state.job->Wait();
  ::SendDlgItemMessageA(hwnd, kProgressId, PBM_SETPOS, kProgressRange, 0);
  if (state.job->outcome().end == convert::ExportEnd::kDone) TakePicture(state);
  ::SetDlgItemTextA(hwnd, kTextId, PreviewText(*state.job).c_str());
  Layout(hwnd, state, true);
  ::InvalidateRect(hwnd, nullptr, TRUE);
  ::UpdateWindow(hwnd);
  // The observer may close the window, so this stays the last step: hwnd can be gone when it
  // returns.
  if (state.observer != nullptr && *state.observer) (*state.observer)(hwnd);
}

void Poll(HWND hwnd, PreviewState& state) {
  if (state.finished) return;
  if (state.job->done()) {
    Finish(hwnd, state);
    return;
  }
  const long long total = state.job->rows_total();
  // A total of zero would divide by zero, so the bar stays where it is until there are rows to
  // count.
  if (total > 0) {
    // The cap keeps the bar within its range, and long long keeps the product from overflowing:
    // 340 of 1200 rows give 283.
    const long long read = std::min(state.job->rows_read(), total);
    ::SendDlgItemMessageA(hwnd, kProgressId, PBM_SETPOS,
                          static_cast<WPARAM>(kProgressRange * read / total), 0);
  }
  ::SetDlgItemTextA(hwnd, kTextId, PreviewText(*state.job).c_str());
}

void Paint(HWND hwnd, PreviewState& state) {
  PAINTSTRUCT paint;
  // BeginPaint also marks the area as painted; without it WM_PAINT would keep coming back.
  const HDC dc = ::BeginPaint(hwnd, &paint);
  if (!state.bits.empty()) {
    ::SetDIBitsToDevice(dc, kMargin, kMargin, static_cast<DWORD>(state.picture_width),
                        static_cast<DWORD>(state.picture_height), 0, 0, 0,
                        static_cast<UINT>(state.picture_height), state.bits.data(), &state.info,
                        DIB_RGB_COLORS);
  } else {
    RECT blank = {kMargin, kMargin, kMargin + state.picture_width, kMargin + state.picture_height};
    ::FillRect(dc, &blank, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
  }
  ::EndPaint(hwnd, &paint);
}

LRESULT CALLBACK PreviewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null for messages that arrive before WM_NCCREATE has stored the pointer, hence the tests
  // below.
  auto* state = reinterpret_cast<PreviewState*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      // DefWindowProc must still see this message: it sets the caption, and its nonzero result
      // lets the creation go on.
      break;
    }
    case WM_TIMER:
      if (state != nullptr && wparam == kPollTimer) Poll(hwnd, *state);
      return 0;
    case WM_PAINT:
      if (state != nullptr) {
        Paint(hwnd, *state);
        return 0;
      }
      break;
    case WM_COMMAND:
      // The button, Esc (IDCANCEL) and Enter (IDOK, through the dialog keys) close it.
      if (LOWORD(wparam) == kCloseId || LOWORD(wparam) == IDOK) {
        ::SendMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (state != nullptr) {
        // The owner first, so that the focus goes back to it rather than to another program.
        state->job->Stop();
        state->closed = true;
        ::EnableWindow(state->owner, TRUE);
      }
      ::DestroyWindow(hwnd);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcA(hwnd, message, wparam, lparam);
}

bool RegisterPreviewClass(HINSTANCE instance) {
  WNDCLASSEXA existing = {};
  existing.cbSize = sizeof existing;
  // The class stays registered after the window is gone, and registering it a second time would
  // fail, so later previews stop here.
  if (::GetClassInfoExA(instance, kClassName, &existing)) return true;
  WNDCLASSEXA window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &PreviewProc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  // A system colour index plus one stands in for a brush handle here, so there is no brush to
  // delete.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  return ::RegisterClassExA(&window_class) != 0;
}

}  // namespace

void RunPreviewWindow(HINSTANCE instance, HWND owner, PreviewJob& job,
                      const PreviewObserver& observer) {
  if (!RegisterPreviewClass(instance)) return;
  PreviewState state;
  state.job = &job;
  state.observer = &observer;
  state.owner = owner;
  // The font remains the owner's and is not deleted here. Null means the system font, which the
  // code below allows for.
  state.font = reinterpret_cast<HFONT>(::SendMessageA(owner, WM_GETFONT, 0, 0));
  // Until the picture is there, a blank keeps the window from jumping much.
  const SIZE room = PictureRoom();
  state.picture_width = std::min<int>(room.cx, 480);
  state.picture_height = std::min<int>(room.cy, 320);
  // The state travels as the creation parameter to WM_NCCREATE. WS_CLIPCHILDREN keeps painting off
  // the controls, and Layout soon replaces the size given here.
  const HWND hwnd =
      ::CreateWindowExA(WS_EX_DLGMODALFRAME, kClassName, PreviewTitle().c_str(),
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CW_USEDEFAULT,
                        CW_USEDEFAULT, 400, 300, owner, nullptr, instance, &state);
  // The owner is disabled only further down, so an early return leaves it usable.
  if (hwnd == nullptr) return;
  // The text's line height in the dialog's font.
  if (const HDC dc = ::GetDC(hwnd)) {
    const HGDIOBJ old = state.font != nullptr ? ::SelectObject(dc, state.font) : nullptr;
    TEXTMETRICA metrics;
    if (::GetTextMetricsA(dc, &metrics)) state.line_height = metrics.tmHeight + 2;
    // The device context gets its own font back before it is released.
    if (old != nullptr) ::SelectObject(dc, old);
    ::ReleaseDC(hwnd, dc);
  }
  // The controls are made with a placeholder size; Layout finds them by id and places them.
  const HWND progress = ::CreateWindowExA(
      0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, hwnd,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressId)), instance, nullptr);
  ::SendMessageA(progress, PBM_SETRANGE32, 0, kProgressRange);
  // SS_NOPREFIX shows an ampersand in the text as it is instead of underlining the next character.
  const HWND text = ::CreateWindowExA(
      0, "STATIC", PreviewText(job).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0,
      10, 10, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), instance, nullptr);
  const HWND close = ::CreateWindowExA(
      0, "BUTTON", kClose, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10,
      hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCloseId)), instance, nullptr);
  for (const HWND child : {text, close}) {
    ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
  }
  Layout(hwnd, state, true);
  ::SetTimer(hwnd, kPollTimer, kPollMilliseconds, nullptr);
  // Modal to the main dialog: it takes no input until the preview is closed.
  ::EnableWindow(owner, FALSE);
  ::ShowWindow(hwnd, SW_SHOW);
  ::SetFocus(close);
  MSG message;
  while (!state.closed) {
    // Takes messages for the thread's other windows too, so the disabled owner still repaints.
    const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // The session ends: the quit message goes on to the main loop.
      if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    // IsDialogMessage handles Tab, Enter and Esc and has already dispatched what it accepts; going
    // on would dispatch it twice.
    if (::IsDialogMessageA(hwnd, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  // Reached when the loop ended without WM_CLOSE; it repeats that handler's steps in the same
  // order, before state goes out of scope.
  if (!state.closed) {
    job.Stop();
    ::EnableWindow(owner, TRUE);
    ::DestroyWindow(hwnd);
  }
  ::SetActiveWindow(owner);
}

std::string PreviewWindowText(HWND preview) {
  const HWND control = ::GetDlgItem(preview, kTextId);
  const int length = ::GetWindowTextLengthA(control);
  // One extra byte holds the terminating zero. The reported length can exceed the real one, so the
  // string is cut to what was copied, and to nothing on failure.
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  const int copied = ::GetWindowTextA(control, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

}  // namespace tolven::win32gui
