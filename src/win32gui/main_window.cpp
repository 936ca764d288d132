/*
 * Runs the program's main window as a modeless dialog behind a modal-looking loop, and carries out
 * on its Win32 controls what the dialog logic asks for. Create makes the dialog, whose
 * WM_INITDIALOG ties the window handle to the object; from then on DialogProc passes messages to
 * OnMessage, and clicks reach the logic through RunCommand. EndDialog only sets ended_ and hides
 * the window; RunModal then leaves its loop and destroys it. Choosers, editors and observers,
 * where set, take the place of the system dialogs and message boxes. Text goes in and out in the
 * system's ANSI code page, and the settings dialog works on a copy of the settings.
 */
#include "win32gui/main_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <exception>
#include <string_view>

#include "app/control_ids.h"
#include "app/dialog_template.h"
#include "win32gui/resource_ids.h"

namespace tolven::win32gui {
namespace ids = control_ids;

namespace {

// The open dialog's result holds a folder and up to 64 names; each may be as long as a path.
constexpr std::size_t kOpenBufferSize = 65 * (MAX_PATH + 1) + 1;

constexpr char kCaption[] = "TOLVEN";

// Strings of this file are compiled to cp932 (-fexec-charset), the system's ANSI code page.
constexpr char kInternalError[] = "内部エラー";
constexpr char kReplacedCharacters[] = "シフトJISで表せない文字は「?」に置き換えて使います。";
constexpr char kTooManyFiles[] = "選択したファイルが多すぎます";
// The open dialog's types: 50 m tiles, GSI's DEM downloads, every file.
constexpr char kOpenFilter[] =
    "50m メッシュ (*.mem)\0*.mem\0国土地理院 DEM (*.xml;*.zip)\0*.xml;*.zip\0"
    "すべてのファイル (*.*)\0*.*\0";
// Posted to the dialog as it starts: the start handler runs once the dialog is up.
constexpr UINT kStartMessage = WM_APP + 1;
// The save dialog's one file type: its label, then its pattern, each zero-terminated.
constexpr char kDxfFilter[] = "DXF ﾌｧｲﾙ (*.dxf)\0*.dxf\0";

// Esc and the close box arrive as IDCANCEL, so both ids have to end the box; a modal dialog
// procedure that handled IDOK alone could not be closed from the keyboard with Esc.
INT_PTR CALLBACK AboutProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(hwnd, LOWORD(wparam));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

// A radio group's checked index, or -1 when none is checked.
int CheckedIndex(HWND dialog, int first, int last) {
  for (int id = first; id <= last; ++id) {
    if (::IsDlgButtonChecked(dialog, id) == BST_CHECKED) return id - first;
  }
  return -1;
}

// Checks the button of index and clears the others (an index outside the group clears all).
void CheckIndex(HWND dialog, int first, int last, int index) {
  // Every button of the range is set on each call, so the group never keeps an older check mark.
  // With index -1 no id matches and all end up clear, which mirrors what CheckedIndex returns for
  // an unchecked group.
  for (int id = first; id <= last; ++id) {
    ::CheckDlgButton(dialog, id, id - first == index ? BST_CHECKED : BST_UNCHECKED);
  }
}

// Whether text ends in a backslash of its own, not in the trail byte (0x5C) of a double-byte
// character such as 表.
bool EndsInBackslash(const std::string& text) {
  if (text.empty()) return false;
  // CharPrevA steps back by whole characters. For text ending in the bytes 95 5C it lands on 95,
  // two before the end, so the comparison fails; for "C:\" it lands on the final byte itself and
  // the result is true.
  const char* last = ::CharPrevA(text.c_str(), text.c_str() + text.size());
  return last == text.c_str() + text.size() - 1 && *last == '\\';
}

// The settings dialog (template 103): the settings it was opened with, and those it leaves.
struct SettingsDialogData {
  // Filled before the dialog opens and written back only when OK passes the checks, so after a
  // cancel it still holds what it was opened with.
  ExportSettings settings;
};

// Reads a control's text through the ANSI call, so a character outside the code page comes back
// already replaced and unnoticed; ControlText is the variant that reports this. A control that
// does not exist gives an empty string.
std::string DialogText(HWND dialog, int id) {
  const HWND control = ::GetDlgItem(dialog, id);
  const int length = ::GetWindowTextLengthA(control);
  // One byte more than the text, because GetWindowTextA also writes a terminating zero: "100"
  // needs 4 bytes and reports 3 copied. The string is then cut to the copied count, since the
  // length asked for beforehand may be larger than the real one.
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  const int copied = ::GetWindowTextA(control, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

// The settings dialog's control of a field it refuses.
int SettingsFieldControl(SettingsField field) {
  switch (field) {
    case SettingsField::kOrigin:
      return TOLVEN_IDC_ORIGIN;
    case SettingsField::kSolidBase:
      return TOLVEN_IDC_SOLID_BASE;
    case SettingsField::kMaxError:
    case SettingsField::kMaxTrianglesWithoutError:
      return TOLVEN_IDC_MAX_ERROR;
    case SettingsField::kMaxTriangles:
      return TOLVEN_IDC_MAX_TRIANGLES;
    default:
      return TOLVEN_IDC_SEA_HOLE;
  }
}

INT_PTR CALLBACK SettingsProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored the pointer, as messages such as WM_SETFONT come earlier.
  // It points at the SettingsDialogData on RunExportSettings' stack, which outlives the dialog
  // because DialogBoxParamA returns only after the dialog has ended.
  auto* data = reinterpret_cast<SettingsDialogData*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowLongPtrA(hwnd, DWLP_USER, lparam);
      data = reinterpret_cast<SettingsDialogData*>(lparam);
      const ExportSettings& s = data->settings;
      const HWND crs = ::GetDlgItem(hwnd, TOLVEN_IDC_CRS);
      // Entry 0 stays selected when no choice has the EPSG code of the settings. The combo's index
      // is later used as an index into CrsChoices(), so the list must keep the order in which the
      // entries are added and must not be sorted.
      int selected = 0;
      int index = 0;
      for (const CrsChoice& choice : CrsChoices()) {
        ::SendMessageA(crs, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.caption.c_str()));
        if (choice.epsg == s.crs) selected = index;
        ++index;
      }
      ::SendMessageA(crs, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
      ::SetDlgItemTextA(hwnd, TOLVEN_IDC_ORIGIN, s.origin.c_str());
      ::CheckRadioButton(hwnd, TOLVEN_IDC_SEA_VALUE, TOLVEN_IDC_SEA_HOLE,
                         s.sea_as_hole ? TOLVEN_IDC_SEA_HOLE : TOLVEN_IDC_SEA_VALUE);
      ::CheckDlgButton(hwnd, TOLVEN_IDC_FILL_MISSING, s.fill_missing ? BST_CHECKED : BST_UNCHECKED);
      ::CheckDlgButton(hwnd, TOLVEN_IDC_SOLID, s.solid ? BST_CHECKED : BST_UNCHECKED);
      ::SetDlgItemTextA(hwnd, TOLVEN_IDC_SOLID_BASE, s.solid_base.c_str());
      const HWND mesh = ::GetDlgItem(hwnd, TOLVEN_IDC_DXF_MESH);
      // The order of these captions must follow the values of mesh::DxfMesh from 0 upwards: the
      // enum value is used directly as the selection, and the selection is cast straight back to
      // the enum on OK.
      for (const char* kind : {"3DFACE", "ポリフェースメッシュ", "ベジェ曲面"}) {
        ::SendMessageA(mesh, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kind));
      }
      ::SendMessageA(mesh, CB_SETCURSEL, static_cast<WPARAM>(s.dxf_mesh), 0);
      ::CheckDlgButton(hwnd, TOLVEN_IDC_EXACT, s.exact_elevation ? BST_CHECKED : BST_UNCHECKED);
      ::SetDlgItemTextA(hwnd, TOLVEN_IDC_MAX_ERROR, s.max_error.c_str());
      ::SetDlgItemTextA(hwnd, TOLVEN_IDC_MAX_TRIANGLES, s.max_triangles.c_str());
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK && data != nullptr) {
        // The controls are read into a copy, so that a refused entry leaves data->settings as it
        // was while the dialog stays open.
        ExportSettings s = data->settings;
        const LRESULT crs = ::SendDlgItemMessageA(hwnd, TOLVEN_IDC_CRS, CB_GETCURSEL, 0, 0);
        // No selection (CB_ERR, which is -1) and the first entry both give 0; a selection of 3
        // gives the EPSG code of CrsChoices()[3].
        s.crs = crs <= 0 ? 0 : CrsChoices()[static_cast<std::size_t>(crs)].epsg;
        s.origin = DialogText(hwnd, TOLVEN_IDC_ORIGIN);
        s.sea_as_hole = ::IsDlgButtonChecked(hwnd, TOLVEN_IDC_SEA_HOLE) == BST_CHECKED;
        s.fill_missing = ::IsDlgButtonChecked(hwnd, TOLVEN_IDC_FILL_MISSING) == BST_CHECKED;
        s.solid = ::IsDlgButtonChecked(hwnd, TOLVEN_IDC_SOLID) == BST_CHECKED;
        s.solid_base = DialogText(hwnd, TOLVEN_IDC_SOLID_BASE);
        const LRESULT mesh = ::SendDlgItemMessageA(hwnd, TOLVEN_IDC_DXF_MESH, CB_GETCURSEL, 0, 0);
        // The local variable mesh does not hide the namespace here, because a name before :: is
        // looked up among namespaces and types only. No selection falls back to the value 0.
        s.dxf_mesh = static_cast<mesh::DxfMesh>(mesh < 0 ? 0 : mesh);
        s.exact_elevation = ::IsDlgButtonChecked(hwnd, TOLVEN_IDC_EXACT) == BST_CHECKED;
        s.max_error = DialogText(hwnd, TOLVEN_IDC_MAX_ERROR);
        s.max_triangles = DialogText(hwnd, TOLVEN_IDC_MAX_TRIANGLES);
        // The first refused field is reported and gets the focus, and the dialog is not ended.
        // Only when no field is refused are the settings stored and IDOK returned.
        if (const SettingsField field = FirstInvalidSetting(s); field != SettingsField::kNone) {
          ShowUserMessage(hwnd, UserMessage{SettingsFieldMessage(field), {}, {}});
          // WM_NEXTDLGCTL is used rather than SetFocus so that the dialog manager also moves the
          // default-button border and selects the text of an edit, ready to be typed over.
          const int focus = SettingsFieldControl(field);
          ::SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(hwnd, focus)),
                         TRUE);
          return TRUE;
        }
        data->settings = s;
        ::EndDialog(hwnd, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(hwnd, IDCANCEL);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {}

// The window goes before the icons, because WM_SETICON leaves the icons in the program's ownership
// and the window may show them until it is destroyed. After RunModal, hwnd_ is already null,
// cleared by WM_NCDESTROY, so nothing is destroyed twice.
MainWindow::~MainWindow() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
  if (big_icon_ != nullptr) ::DestroyIcon(big_icon_);
  if (small_icon_ != nullptr) ::DestroyIcon(small_icon_);
}

// Creates the dialog once; a further call while it exists does nothing and succeeds, so RunModal
// may follow an explicit Create.
bool MainWindow::Create() {
  if (hwnd_ != nullptr) return true;
  // Must be cleared before the dialog is created: the init handler runs inside CreateDialogParamA
  // and may already call EndDialog. Clearing the flag afterwards would lose that request and leave
  // RunModal looping over a hidden window.
  ended_ = false;
  const HWND created = ::CreateDialogParamA(instance_, MAKEINTRESOURCEA(TOLVEN_IDD_MAIN), nullptr,
                                            &DialogProc, reinterpret_cast<LPARAM>(this));
  return created != nullptr;
}

// Returns -1 when the dialog cannot be created, otherwise the value last given to EndDialog.
// ended_ is tested between messages, so a command that ends the dialog still runs to its end with
// its controls alive; the window is destroyed only after the loop.
int MainWindow::RunModal() {
  if (!Create()) return -1;
  MSG message;
  while (!ended_) {
    const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;  // the session ends
    // Tab, arrow keys, Enter and Esc work in a modeless dialog only through this call. A message
    // it has handled must not be translated and dispatched again.
    if (::IsDialogMessageA(hwnd_, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  ::DestroyWindow(hwnd_);
  return result_;
}

// The object's pointer travels as the creation parameter and is kept in DWLP_USER, because a
// window procedure has no this.
INT_PTR CALLBACK MainWindow::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrA(hwnd, DWLP_USER, lparam);
    auto* self = reinterpret_cast<MainWindow*>(lparam);
    // Set here and not from CreateDialogParamA's return value, since the handlers called during
    // WM_INITDIALOG already use hwnd_ while that call has not returned.
    self->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
  // Messages sent before WM_INITDIALOG, and any after WM_NCDESTROY has cleared the pointer, are
  // left to the dialog manager.
  if (self == nullptr) return FALSE;
  if (message == WM_NCDESTROY) {
    self->hwnd_ = nullptr;
    ::SetWindowLongPtrA(hwnd, DWLP_USER, 0);
    return FALSE;
  }
  return self->OnMessage(message, wparam, lparam);
}

INT_PTR MainWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      // The ratio list of the template, in its sorted order.
      const HWND ratio = Control(ids::kRatio);
      for (const std::string& entry : RatioComboEntries()) {
        ::SendMessageA(ratio, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
      }
      CentreOnScreen();
      // Has to come before the init handler, so that the handler finds the added controls, the
      // preview button among them, when it enables, fills or focuses them.
      CreateAdditions();
      // TRUE lets the dialog manager put the focus on its default control; a handler that has set
      // the focus itself returns false, or its choice would be overwritten.
      const bool focus_default = init_handler_ ? init_handler_() : true;
      if (start_handler_) ::PostMessageA(hwnd_, kStartMessage, 0, 0);
      return focus_default ? TRUE : FALSE;
    }
    case kStartMessage:
      if (start_handler_) {
        // The start handler counts as a command, so that Esc is held back while it runs just as
        // during a button's command.
        ++commands_;
        start_handler_();
        --commands_;
      }
      return TRUE;
    case WM_COMMAND: {
      // Button clicks and the dialog manager's IDOK / IDCANCEL; the notifications of the edits
      // and the combo are none of the logic's business.
      const int code = HIWORD(wparam);
      if (code != BN_CLICKED && code != 1) return FALSE;
      const int id = LOWORD(wparam);
      // Esc and close requests: dropped by the logic, and not even offered to it during a run.
      if (id == ids::kCancel && in_command()) return TRUE;
      RunCommand(id);
      return TRUE;
    }
    case WM_PAINT:
      // Only the minimised window is painted here. Otherwise FALSE is returned without touching
      // the paint region, so that the dialog manager does its own painting.
      if (::IsIconic(hwnd_)) {
        Paint();
        return TRUE;
      }
      return FALSE;
    case WM_QUERYDRAGICON:
      ::SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(big_icon_));
      return TRUE;
    default:
      (void)lparam;
      return FALSE;
  }
}

// Centres the dialog in the work area, the part of the primary screen not covered by the taskbar.
void MainWindow::CentreOnScreen() {
  RECT window;
  ::GetWindowRect(hwnd_, &window);
  RECT work;
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  // With a work area from 0 to 1920 and a window 400 wide, x is 760. A window 2000 wide would give
  // -40, which the call below raises to work.left, so that the top left corner with the caption
  // stays on the screen.
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  ::SetWindowPos(hwnd_, nullptr, x > work.left ? x : work.left, y > work.top ? y : work.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::Paint() {
  // Minimised: the icon in the middle of the client area.
  PAINTSTRUCT paint;
  // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
  // EndPaint must follow on every path.
  const HDC dc = ::BeginPaint(hwnd_, &paint);
  ::SendMessageA(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int icon_width = ::GetSystemMetrics(SM_CXICON);
  const int icon_height = ::GetSystemMetrics(SM_CYICON);
  RECT client;
  ::GetClientRect(hwnd_, &client);
  // The added 1 rounds an odd remainder up: a client width of 37 with an icon of 32 gives (5 + 1)
  // / 2 = 3.
  const int x = (client.right - client.left - icon_width + 1) / 2;
  const int y = (client.bottom - client.top - icon_height + 1) / 2;
  ::DrawIcon(dc, x, y, big_icon_);
  ::EndPaint(hwnd_, &paint);
}

void MainWindow::RunCommand(int command_id) {
  if (!command_handler_) return;
  // A count and not a flag: when a command handles messages and another command runs inside it,
  // the inner one's end must not make the outer one look finished. Both catch blocks go on to the
  // decrement, so a failed command does not leave Esc blocked.
  ++commands_;
  try {
    command_handler_(command_id);
  } catch (const std::exception& error) {
    // No exception may cross into the dialog manager; say what happened instead.
    ShowMessage(UserMessage{kInternalError, {}, error.what()});
  } catch (...) {
    ShowMessage(UserMessage{kInternalError, {}, {}});
  }
  --commands_;
}

// Adds the controls of kMainDialogAdditions to the dialog made from the template, in the same
// dialog units as the template's own.
void MainWindow::CreateAdditions() {
  // Controls made with CreateWindowExA start with the system font, so each is given the dialog's
  // font to match those of the template.
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0));
  for (const TemplateControl& item : kMainDialogAdditions) {
    // As the dialog manager places a template's control: its position and its size are mapped
    // each on their own.
    RECT place = {item.x, item.y, item.w, item.h};
    ::MapDialogRect(hwnd_, &place);
    // Any kind other than a button becomes a static text. Its styles show an & as it is, where a
    // prefix would swallow it, and shorten a long path with an ellipsis in the middle.
    const bool button = item.kind == TemplateKind::kButton;
    const HWND control = ::CreateWindowExA(
        0, button ? "BUTTON" : "STATIC", item.caption,
        WS_CHILD | WS_VISIBLE | (button ? BS_PUSHBUTTON : SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS) |
            // The preview needs something loaded.
            (item.id == ids::kPreview ? WS_DISABLED : 0),
        place.left, place.top, place.right, place.bottom, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance_, nullptr);
    ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

void MainWindow::EnableControl(int control_id, bool enabled) {
  if (const HWND control = Control(control_id)) ::EnableWindow(control, enabled ? TRUE : FALSE);
}

// Each icon is loaded at most once and belongs to this object, which destroys it in the
// destructor; a repeated call only sends the same handles again.
void MainWindow::SetIcons() {
  if (big_icon_ == nullptr) {
    big_icon_ = static_cast<HICON>(::LoadImageA(instance_, MAKEINTRESOURCEA(TOLVEN_IDI_APP),
                                                IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                                ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  }
  if (small_icon_ == nullptr) {
    small_icon_ = static_cast<HICON>(::LoadImageA(
        instance_, MAKEINTRESOURCEA(TOLVEN_IDI_APP), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
        ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  }
  ::SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_));
  ::SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));
}

void MainWindow::InsertListColumn(int column, const std::string& heading, int width_pixels) {
  LVCOLUMNA item = {};
  item.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  item.fmt = LVCFMT_LEFT;
  item.cx = width_pixels;
  // The structure also serves for reading columns back, hence the non-const pointer; inserting a
  // column only reads the text, so the cast changes nothing in heading.
  item.pszText = const_cast<char*>(heading.c_str());
  item.iSubItem = column;
  ::SendMessageA(Control(ids::kTileList), LVM_INSERTCOLUMNA, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&item));
}

void MainWindow::DeleteAllListRows() {
  ::SendMessageA(Control(ids::kTileList), LVM_DELETEALLITEMS, 0, 0);
}

// Sets the text of column 0 only. The row must exist before SetListText can fill its other
// columns.
void MainWindow::InsertListRow(int row, const std::string& column0_text) {
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = const_cast<char*>(column0_text.c_str());
  ::SendMessageA(Control(ids::kTileList), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// LVM_SETITEMTEXTA takes the row in wparam and only the column and the text from the structure, so
// neither mask nor iItem is set.
void MainWindow::SetListText(int row, int column, const std::string& text) {
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text.c_str());
  ::SendMessageA(Control(ids::kTileList), LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
}

void MainWindow::SetProgressRange(int minimum, int maximum) {
  // 16 bits each: 64 tiles give 12800 at most. A true-scale export's passes over a large grid
  // may count more, which takes the 32-bit range.
  progress_min_ = minimum;
  // MAKELPARAM keeps the low 16 bits of each value: a maximum of 12800 passes unchanged, while
  // 70000 would turn into 4464 and needs the other message. progress_min_ is kept for
  // ResetFeedback, which moves the bar back to the start of the range.
  if (maximum <= 0xFFFF) {
    ::SendMessageA(Control(ids::kProgress), PBM_SETRANGE, 0, MAKELPARAM(minimum, maximum));
  } else {
    ::SendMessageA(Control(ids::kProgress), PBM_SETRANGE32, static_cast<WPARAM>(minimum),
                   static_cast<LPARAM>(maximum));
  }
}

void MainWindow::SetProgressPos(int position) {
  ::SendMessageA(Control(ids::kProgress), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void MainWindow::DeltaProgressPos(int delta) {
  ::SendMessageA(Control(ids::kProgress), PBM_DELTAPOS, static_cast<WPARAM>(delta), 0);
}

// With an observer set no box is opened, so nothing waits for a click and the call returns as soon
// as the observer does.
void MainWindow::ShowMessage(const UserMessage& message) {
  if (message_observer_) {
    message_observer_(message);
    return;
  }
  ShowUserMessage(hwnd_, message);
}

// Returns nullopt when nothing was chosen, whether by cancelling or because the names did not fit
// the buffer.
std::optional<std::vector<std::string>> MainWindow::ChooseTileFiles() {
  if (tile_file_chooser_) return tile_file_chooser_();
  // Several files, every file shown, no default extension, nothing preset.
  std::vector<char> buffer(kOpenBufferSize, '\0');
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrFilter = kOpenFilter;
  dialog.nFilterIndex = 1;
  // OFN_EXPLORER together with OFN_ALLOWMULTISELECT makes the result a zero-separated list of
  // folder and names, the form SelectedPaths takes apart; without it the names would be separated
  // by spaces.
  dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  if (!::GetOpenFileNameA(&dialog)) {
    // Cancel, or a selection too large even for this buffer (then the user is told).
    if (::CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
      ShowMessage(UserMessage{kTooManyFiles, {}, {}});
    }
    return std::nullopt;
  }
  return SelectedPaths(buffer.data(), buffer.size());
}

std::optional<std::string> MainWindow::ChooseDxfPath() {
  if (dxf_path_chooser_) return dxf_path_chooser_();
  std::vector<char> buffer(MAX_PATH * 4, '\0');
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFilter = kDxfFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrDefExt = "dxf";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!::GetSaveFileNameA(&dialog)) return std::nullopt;
  return std::string(buffer.data());
}

std::optional<WindowLayer::SavedPath> MainWindow::ChooseOutputPath(
    const std::vector<SaveType>& types, int preselected) {
  if (output_chooser_) return output_chooser_(types, preselected);
  // With at most one type there is nothing to choose between, and the base class handles the call.
  // Below this point types has at least two entries, so indexing it with chosen is valid.
  if (dxf_path_chooser_ || types.size() <= 1)
    return WindowLayer::ChooseOutputPath(types, preselected);
  std::string filter;  // label, pattern, each zero-terminated, then one more zero
  for (const SaveType& type : types) {
    filter += type.caption;
    // Appended as a character, because adding the literal "\0" would add nothing. Two types give
    // label, zero, "*.dxf", zero, label, zero, "*.obj", zero and a last zero; the dialog stops
    // reading at the empty string this leaves at the end.
    filter += '\0';
    filter += "*." + type.extension;
    filter += '\0';
  }
  filter += '\0';
  // A preselected index outside the list falls back to the first type.
  const int chosen =
      preselected >= 0 && preselected < static_cast<int>(types.size()) ? preselected : 0;
  std::vector<char> buffer(MAX_PATH * 4, '\0');
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = static_cast<DWORD>(chosen + 1);
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  // The extension of the type chosen is added to a name without one.
  dialog.lpstrDefExt = types[static_cast<std::size_t>(chosen)].extension.c_str();
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!::GetSaveFileNameA(&dialog)) return std::nullopt;
  // The dialog counts its filters from 1: type 2 was passed in as 3, and a 3 coming back means
  // type 2 again. An index outside the list is answered with the type that was preselected.
  const int type = static_cast<int>(dialog.nFilterIndex) - 1;
  return SavedPath{std::string(buffer.data()),
                   type >= 0 && type < static_cast<int>(types.size()) ? type : chosen};
}

// Changes settings only when it returns true. Cancelling gives IDCANCEL and a dialog that could
// not be opened gives -1, and both count as no change.
bool MainWindow::RunExportSettings(ExportSettings& settings) {
  if (settings_editor_) return settings_editor_(settings);
  SettingsDialogData data{settings};
  const INT_PTR result = ::DialogBoxParamA(instance_, MAKEINTRESOURCEA(TOLVEN_IDD_SETTINGS), hwnd_,
                                           &SettingsProc, reinterpret_cast<LPARAM>(&data));
  if (result != IDOK) return false;
  settings = data.settings;
  return true;
}

void MainWindow::SetOutcomeLine(const std::string& text, const std::string& path) {
  ::SetDlgItemTextA(hwnd_, ids::kOutcomeLine, (text + path).c_str());
}

std::string MainWindow::ShownText(int control_id) const { return DialogText(hwnd_, control_id); }

void MainWindow::ResetFeedback() {
  SetProgressPos(progress_min_);
  ::SetDlgItemTextA(hwnd_, ids::kOutcomeLine, "");
}

// The ids are named one by one, so a new option control has to be added here to be switched with
// the others.
void MainWindow::EnableOptionControls(bool enabled) {
  for (const int id : {ids::kSeaValue, ids::kRatio, ids::kBaseX, ids::kBaseZ, ids::kName,
                       ids::kDensity1, ids::kDensity2, ids::kDensity4, ids::kSurfaceFaces,
                       ids::kSurfaceBezier, ids::kExportSettings}) {
    EnableControl(id, enabled);
  }
}

void MainWindow::FocusControl(int control_id) {
  if (const HWND control = Control(control_id)) {
    ::SendMessageA(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  }
}

// The job stays the caller's; it is stopped here once the preview window has returned, so its work
// does not go on behind the main dialog.
void MainWindow::ShowPreview(PreviewJob& job) {
  RunPreviewWindow(instance_, hwnd_, job, preview_observer_);
  job.Stop();
}

void MainWindow::EnablePreview(bool enabled) { EnableControl(ids::kPreview, enabled); }

void MainWindow::RunAboutBox() {
  ::DialogBoxParamA(instance_, MAKEINTRESOURCEA(TOLVEN_IDD_ABOUT), hwnd_, &AboutProc, 0);
}

void MainWindow::PumpOneMessage() { pump_.PumpForOutput(); }

std::uint32_t MainWindow::PumpInterval() const { return pump_.OutputInterval(); }

// Sets *lossless to false when a character was replaced and never sets it to true, so the caller
// must start it as true. An empty control returns early and leaves it alone.
std::string MainWindow::ControlText(int control_id, bool* lossless) const {
  // Read as Unicode and converted here, so a character the code page cannot hold is noticed
  // (the ANSI read would turn it into '?' without a word).
  const HWND control = Control(control_id);
  const int length = ::GetWindowTextLengthW(control);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(control, wide.data(), length + 1);
  wide.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  if (wide.empty()) return {};
  BOOL replaced = FALSE;
  // The first call only measures, the second converts into a string of exactly that size. The
  // length is passed without a terminator, so none is counted: two kanji in cp932 give 4 bytes.
  // WC_NO_BEST_FIT_CHARS keeps a look-alike from being substituted, so that such a character is
  // reported as replaced.
  const int bytes =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, "?", &replaced);
  std::string text(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        text.data(), bytes, "?", &replaced);
  if (replaced && lossless != nullptr) *lossless = false;
  return text;
}

// Copies the option controls into options. It also works after EndDialog, since the window is then
// only hidden and its controls still exist.
void MainWindow::SaveOptionControls(ConversionOptions& options) {
  struct Field {
    int control;
    std::string* member;
    const char* label;
  };
  const Field fields[] = {
      {ids::kSeaValue, &options.sea_value, "海域"}, {ids::kRatio, &options.ratio, "縦横比"},
      {ids::kName, &options.name, "名前"},          {ids::kBaseX, &options.base_x, "基点 X"},
      {ids::kBaseZ, &options.base_z, "基点 Z"},
  };
  std::string replaced;  // one line per field that lost characters
  for (const Field& field : fields) {
    bool lossless = true;
    *field.member = ControlText(field.control, &lossless);
    // Shows the text as it will be used, with its question marks, after the field's label. The
    // line begins with the line break because it is appended to the notice in kReplacedCharacters.
    if (!lossless) replaced.append(1, '\n').append(field.label).append(": ").append(*field.member);
  }
  options.surface_type =
      SurfaceTypeOfRadio(CheckedIndex(hwnd_, ids::kSurfaceFaces, ids::kSurfaceBezier));
  options.density = DensityOfRadio(CheckedIndex(hwnd_, ids::kDensity1, ids::kDensity4));
  // Tell the user before the text is used, unless the dialog is only ending.
  if (!replaced.empty() && !ended_) {
    ShowMessage(UserMessage{std::string(kReplacedCharacters) + replaced, {}, {}});
  }
}

void MainWindow::LoadOptionControls(const ConversionOptions& options) {
  ::SetDlgItemTextA(hwnd_, ids::kSeaValue, options.sea_value.c_str());
  const HWND ratio = Control(ids::kRatio);
  const std::string shown = ComboSelectionFor(RatioComboEntries(), options.ratio);
  // The -1 starts the search before the first entry, so the whole list is covered.
  const LRESULT entry = ::SendMessageA(ratio, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(shown.c_str()));
  // A ratio that is not in the list is shown as typed text. The selection has to be cleared first,
  // as CB_SETCURSEL with -1 also empties the combo's edit field and would wipe out text set before
  // it.
  if (entry != CB_ERR) {
    ::SendMessageA(ratio, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  } else {
    ::SendMessageA(ratio, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ::SetWindowTextA(ratio, shown.c_str());
  }
  CheckIndex(hwnd_, ids::kSurfaceFaces, ids::kSurfaceBezier, RadioOf(options.surface_type));
  CheckIndex(hwnd_, ids::kDensity1, ids::kDensity4, RadioOf(options.density));
  ::SetDlgItemTextA(hwnd_, ids::kName, options.name.c_str());
  ::SetDlgItemTextA(hwnd_, ids::kBaseX, options.base_x.c_str());
  ::SetDlgItemTextA(hwnd_, ids::kBaseZ, options.base_z.c_str());
}

// The dialog is modeless, so the system's EndDialog does not apply to it. Hiding gives the
// impression of closing at once, while the window lives on until RunModal sees ended_ and destroys
// it.
void MainWindow::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (hwnd_ != nullptr) ::ShowWindow(hwnd_, SW_HIDE);
}

// Text, path and reason each take a line of their own, and an empty path or reason leaves no blank
// line.
void ShowUserMessage(HWND owner, const UserMessage& message) {
  std::string text = message.text;
  if (!message.path.empty()) text += "\n" + message.path;
  if (!message.reason.empty()) text += "\n" + message.reason;
  ::MessageBoxA(owner, text.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
}

// Takes apart the open dialog's result. A folder "C:\DEM" followed by "a.mem" and "b.mem" gives
// "C:\DEM\a.mem" and "C:\DEM\b.mem"; a single part is returned unchanged, and an empty buffer
// gives no paths.
std::vector<std::string> SelectedPaths(const char* buffer, std::size_t size) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < size && buffer[at] != '\0') {
    // The search is bounded by size, so a last part without a terminating zero ends at the
    // buffer's end; at then becomes size + 1 and the loop stops.
    const std::size_t end = std::find(buffer + at, buffer + size, '\0') - buffer;
    parts.emplace_back(buffer + at, end - at);
    at = end + 1;
  }
  if (parts.size() <= 1) return parts;  // one file: its full path
  std::string folder = parts.front();
  if (!EndsInBackslash(folder)) folder += '\\';  // a drive's root already ends in one
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(folder + parts[i]);
  return paths;
}

}  // namespace tolven::win32gui
