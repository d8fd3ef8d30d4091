/*
 * Catches dialogs as they open on the test's thread, and offers the helpers by which tests read
 * windows and act on them. The hook sees a dialog initialized and posts its handle to a
 * message-only window; its procedure passes the handle to HandleDialog, which records and
 * dismisses a message box or gives another dialog to the oldest waiting action. The waiting
 * actions, the records and the ignored windows are globals that last from test to test until
 * ResetDialogs. Most helpers send their messages synchronously, so a command that runs a modal
 * window returns only when that window has closed, and its action has to be queued beforehand.
 */
#include "tests/win32/harness.h"

#include <commctrl.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <set>
#include <utility>

#include "ui/list_view.h"

namespace wintest {
namespace {

// Posted when a dialog has finished its WM_INITDIALOG, so that the dialog is handled
// from inside the first message loop that runs after it: its own modal loop.
constexpr UINT kDialogReady = WM_APP + 1;

// One waiting call of ExpectDialog; `close_after` is its kClose or kLeave as a flag.
struct Expected {
  std::function<void(HWND)> action;
  bool close_after;
};

// None of this state has a lock: the hook is set for the installing thread alone, and the window
// that takes its messages belongs to that thread too.
HWND harness_window = nullptr;
HHOOK init_hook = nullptr;
std::vector<MessageBoxRecord> boxes;
std::function<void(HWND)> box_action;
std::deque<Expected> expected;
std::set<HWND> ignored;
int unexpected = 0;

// Both ends belong to the range: 1001 and 1053 count as the program's, 1000 and 1054 do not.
bool IsProgramControl(int id) {
  return id >= 1001 && id <= 1053;
}

// The first static of the icon type decides the answer. The system's icons are shared, so loading
// one again gives the same handle and comparing handles is enough.
BoxIcon IconOf(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (_wcsicmp(ClassName(child).c_str(), L"Static") != 0) continue;
    // The static's type is a value in the low style bits, not a flag of its own, so it is masked
    // out before the comparison.
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
    const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    if (!icon || !IsWindowVisible(child)) return BoxIcon::kNone;
    if (icon == LoadIconW(nullptr, IDI_HAND)) return BoxIcon::kError;
    if (icon == LoadIconW(nullptr, IDI_EXCLAMATION)) return BoxIcon::kWarning;
    if (icon == LoadIconW(nullptr, IDI_ASTERISK)) return BoxIcon::kInformation;
    if (icon == LoadIconW(nullptr, IDI_QUESTION)) return BoxIcon::kQuestion;
    return BoxIcon::kOther;
  }
  return BoxIcon::kNone;
}

}  // namespace

// One child of another class, or one numbered as the program's, is enough to rule a dialog out. A
// dialog without children is no message box either, which is what `any` is for.
bool IsMessageBox(HWND dialog) {
  bool any = false;
  bool only_plain = true;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    any = true;
    const std::wstring cls = ClassName(child);
    const int id = GetDlgCtrlID(child);
    if ((_wcsicmp(cls.c_str(), L"Static") != 0 && _wcsicmp(cls.c_str(), L"Button") != 0) ||
        IsProgramControl(id)) {
      only_plain = false;
    }
  }
  return any && only_plain;
}

MessageBoxRecord ReadMessageBox(HWND box) {
  MessageBoxRecord record;
  record.caption = WindowText(box);
  record.owner = GetWindow(box, GW_OWNER);
  record.icon = IconOf(box);
  // The message text is the static with the most text; the icon static has none.
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (_wcsicmp(ClassName(child).c_str(), L"Static") != 0) continue;
    std::wstring text = WindowText(child);
    // Only a strictly longer text replaces the one held, so of two equally long statics the first
    // stays.
    if (text.size() > record.text.size()) record.text = std::move(text);
  }
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (_wcsicmp(ClassName(child).c_str(), L"Button") == 0 && IsWindowVisible(child)) {
      ++record.buttons;
    }
  }
  return record;
}

namespace {

// Runs some time after the dialog was announced, since the message was posted, so the window may
// be gone by now. It can be entered again from within itself: an action that opens a further
// dialog runs that dialog's loop, which delivers the next message here.
void HandleDialog(HWND dialog) {
  if (!IsWindow(dialog) || ignored.count(dialog)) return;
  if (IsMessageBox(dialog)) {
    boxes.push_back(ReadMessageBox(dialog));
    // The record is already stored, so the action can read it through MessageBoxes. It may also
    // end the box itself, hence the second IsWindow test before OK is sent.
    if (box_action) box_action(dialog);
    if (IsWindow(dialog)) SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return;
  }
  // Closing a dialog that nobody waits for keeps its modal loop from holding up the test run; the
  // count lets the test report it afterwards.
  if (expected.empty()) {
    ++unexpected;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    return;
  }
  // The entry leaves the queue before its action runs. Were it still at the front, a dialog opened
  // by that action would be given the same action again instead of the one queued after it.
  Expected next = std::move(expected.front());
  expected.pop_front();
  next.action(dialog);
  if (next.close_after && IsWindow(dialog)) SendMessageW(dialog, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK HarnessWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kDialogReady) {
    HandleDialog(reinterpret_cast<HWND>(wparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// This kind of hook is called after the window procedure has returned, so the dialog's controls
// are already set up. Child dialogs are passed over, as they run no modal loop of their own. The
// message is posted, not sent, because sending it would run the action before that loop starts.
LRESULT CALLBACK InitDialogHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    if (sent->message == WM_INITDIALOG && !(GetWindowLongW(sent->hwnd, GWL_STYLE) & WS_CHILD)) {
      PostMessageW(harness_window, kDialogReady, reinterpret_cast<WPARAM>(sent->hwnd), 0);
    }
  }
  return CallNextHookEx(init_hook, code, wparam, lparam);
}

}  // namespace

void InstallHarness() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = HarnessWindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"OrvaldinTestHarness";
  RegisterClassW(&window_class);
  // The window comes before the hook, which needs it as the target of its posts. Under
  // HWND_MESSAGE it is never shown and does not turn up among the top-level windows.
  harness_window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, window_class.hInstance, nullptr);
  init_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, InitDialogHook, nullptr, GetCurrentThreadId());
}

// The reference is to the live list, so it follows later boxes, and references to single records
// end with ClearMessageBoxes or when the list grows.
const std::vector<MessageBoxRecord>& MessageBoxes() {
  return boxes;
}

void ClearMessageBoxes() {
  boxes.clear();
}

void OnMessageBox(std::function<void(HWND box)> action) {
  box_action = std::move(action);
}

void ExpectDialog(std::function<void(HWND dialog)> action, AfterAction after) {
  expected.push_back(Expected{std::move(action), after == AfterAction::kClose});
}

int UnexpectedDialogs() {
  return unexpected;
}

int PendingDialogActions() {
  return static_cast<int>(expected.size());
}

// The ignored windows are forgotten too, so a window that must stay untouched has to be passed to
// IgnoreWindow again afterwards.
void ResetDialogs() {
  expected.clear();
  unexpected = 0;
  box_action = nullptr;
  boxes.clear();
  ignored.clear();
}

void IgnoreWindow(HWND window) {
  ignored.insert(window);
}

// A window of this process gives its text in full; one of another process gives at most 1023
// characters, and waits at most five seconds for them.
std::wstring WindowText(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) {
    // Only WM_GETTEXT itself reads a control of another process; a hung one gives nothing.
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
  }
  const int length = GetWindowTextLengthW(window);
  // One place more than the length holds the terminator, and the count really copied then sets the
  // size: a text of 6 characters gets a buffer of 7 and ends at 6.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

std::wstring ItemText(HWND dialog, int id) {
  return WindowText(GetDlgItem(dialog, id));
}

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Includes the captions of buttons as well as statics, in the order of the child windows;
// grandchildren are not visited.
std::vector<std::wstring> StaticTexts(HWND dialog) {
  std::vector<std::wstring> texts;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring cls = ClassName(child);
    if (_wcsicmp(cls.c_str(), L"Static") == 0 || _wcsicmp(cls.c_str(), L"Button") == 0) {
      texts.push_back(WindowText(child));
    }
  }
  return texts;
}

std::vector<Column> ListColumns(HWND list) {
  std::vector<Column> columns;
  // No column count is asked for: the first index that the list refuses ends the loop, and a list
  // without columns gives an empty result.
  for (int index = 0;; ++index) {
    wchar_t header[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.pszText = header;
    column.cchTextMax = 64;
    if (!SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(&column))) {
      break;
    }
    // Only the alignment bits of the format are kept, so that a test can compare them without the
    // other flags. Headers are cut at 63 characters.
    columns.push_back(Column{header, column.cx, column.fmt & LVCFMT_JUSTIFYMASK});
  }
  return columns;
}

int ListRowCount(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

// A text longer than 511 characters comes back cut, and a cell that does not exist reads as empty.
std::wstring ListCell(HWND list, int row, int column) {
  wchar_t text[512] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 512;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

std::vector<std::vector<std::wstring>> ListRows(HWND list) {
  const int columns = static_cast<int>(ListColumns(list).size());
  std::vector<std::vector<std::wstring>> rows;
  for (int row = 0; row < ListRowCount(list); ++row) {
    std::vector<std::wstring> cells;
    for (int column = 0; column < columns; ++column) cells.push_back(ListCell(list, row, column));
    rows.push_back(std::move(cells));
  }
  return rows;
}

DWORD ListExtendedStyle(HWND list) {
  return static_cast<DWORD>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}

// The control's handle goes along, as in the notice of a real button. The call returns when the
// handler does, so for a button that opens a modal window ExpectDialog must come first.
void Command(HWND window, int id) {
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

namespace {

// Tells the dialog of a click without touching the list: the list's focus and selection stay as
// they were. Row -1 stands for a click beside the rows.
void NotifyListClick(HWND dialog, int list_id, int row, UINT code) {
  NMITEMACTIVATE click{};
  click.hdr.hwndFrom = GetDlgItem(dialog, list_id);
  click.hdr.idFrom = static_cast<UINT_PTR>(list_id);
  click.hdr.code = code;
  click.iItem = row;
  click.iSubItem = 0;
  SendMessageW(dialog, WM_NOTIFY, static_cast<WPARAM>(list_id), reinterpret_cast<LPARAM>(&click));
}

}  // namespace

void ClickListRow(HWND dialog, int list_id, int row) {
  NotifyListClick(dialog, list_id, row, static_cast<UINT>(NM_CLICK));
}

void DoubleClickListRow(HWND dialog, int list_id, int row) {
  NotifyListClick(dialog, list_id, row, static_cast<UINT>(NM_DBLCLK));
}

void FocusListRow(HWND list, int row) {
  LVITEMW state{};
  // The mask names the bits to change and the state gives their new values; with the mask left at
  // zero nothing would change.
  state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  state.state = LVIS_FOCUSED | LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

void ClickColumnHeader(HWND list, int column) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  RECT rect{};
  SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
               reinterpret_cast<LPARAM>(&rect));
  // The middle of the header item keeps clear of its edges, where a press would start to resize
  // the column. An item from 100 to 180 across and 0 to 24 down is clicked at (140, 12).
  const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(header, WM_LBUTTONUP, 0, point);
}

void TypeInto(HWND edit, const std::wstring& text) {
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  // Sent as characters instead of set as a whole text, so the control applies its own input rules,
  // such as a length limit, to each one.
  for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
}

// Sent straight to the window, past the dialog manager and without translation, so no WM_CHAR
// follows. The last argument of the key-up marks a key that was down and is now released.
void Press(HWND window, WORD key) {
  SendMessageW(window, WM_KEYDOWN, key, 1);
  SendMessageW(window, WM_KEYUP, key, 0xC0000001);
}

POINT CellPoint(HWND list, int row, int column) {
  RECT rect{};
  // The rectangle carries the question in and the answer out: `top` holds the column and `left`
  // the part wanted until the list overwrites them.
  rect.top = column;
  rect.left = LVIR_LABEL;
  SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
  POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(list, &point);
  return point;
}

namespace {

// A window of this thread with a tool on the list.
struct TipSearch {
  HWND list;
  HWND tip;
};

BOOL CALLBACK MatchTip(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<TipSearch*>(data);
  if (ClassName(window) != TOOLTIPS_CLASSW) return TRUE;
  TOOLINFOW tool{};
  // The size without the structure's last member is accepted by older and newer common controls
  // alike.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // Only the tooltip's first tool is looked at. Returning FALSE on a match ends the enumeration,
  // so the first matching window is kept.
  if (SendMessageW(window, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)) &&
      tool.hwnd == search.list) {
    search.tip = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND TipOf(HWND list) {
  TipSearch search = {list, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), MatchTip, reinterpret_cast<LPARAM>(&search));
  return search.tip;
}

std::wstring TipAt(HWND list, int row, int column) {
  POINT point = CellPoint(list, row, column);
  ScreenToClient(list, &point);
  // The move comes first so that the list learns which cell the pointer is over; the request for
  // the text is then made by hand, with no wait for the tooltip to appear.
  SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = TipOf(list);
  info.hdr.code = TTN_GETDISPINFOW;
  SendMessageW(list, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  // The pointer starts out null, so "(none)" means that nobody supplied a text, which differs from
  // an empty one.
  return info.lpszText != nullptr ? info.lpszText : L"(none)";
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // Skipping directories also drops the "." and ".." entries.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The order of the search depends on the file system, so sorting is what lets a test compare the
  // list with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  // Read block by block until a read gives nothing: 150,000 bytes arrive as 65,536, 65,536 and
  // 18,928.
  char block[65536];
  DWORD read = 0;
  while (ReadFile(file, block, sizeof block, &read, nullptr) && read > 0) bytes.append(block, read);
  CloseHandle(file);
  return bytes;
}

namespace {

// The process number keeps test programs that run side by side apart, and the counter keeps apart
// the files of one run: process 4120 asking first for ".exe" gets "orv4120_1.exe". Nothing is
// created here.
std::wstring NextTempPath(const wchar_t* suffix) {
  static int counter = 0;
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"orv" + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(++counter) + suffix;
}

}  // namespace

TempFile::TempFile(const std::vector<uint8_t>& bytes, const wchar_t* suffix)
    : TempFile(NextTempPath(suffix), bytes) {}

// A file already at the path is replaced, and empty `bytes` leave a file of length zero.
TempFile::TempFile(std::wstring path, const std::vector<uint8_t>& bytes) : path_(std::move(path)) {
  HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (!bytes.empty()) {
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  CloseHandle(file);
}

TempFile::~TempFile() {
  // A read-only file cannot be deleted, so the attributes a test may have set are cleared first.
  SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path_.c_str());
}

void ChoosePath(HWND dialog, const std::wstring& path) {
  // The file name box is a combo box in the newer dialog and an edit in the older one.
  HWND name = GetDlgItem(dialog, 0x47C);
  if (!name) name = GetDlgItem(dialog, 0x480);
  SetWindowTextW(name, path.c_str());
  Command(dialog, IDOK);
}

void CancelChoice(HWND dialog) {
  Command(dialog, IDCANCEL);
}

std::string Narrow(const std::wstring& text) {
  // The first call only measures and the second fills. The length is passed explicitly, so no
  // terminator is counted: "大小" measures 6 bytes, three for each character.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring ClipboardText() {
  std::wstring text = L"(no text)";
  if (!OpenClipboard(nullptr)) return L"(clipboard busy)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The memory stays the clipboard's, so the text is copied while it is locked and the handle
      // is not freed.
      text = units;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void PressWithControl(HWND window, WORD key) {
  // The thread's key state is what a window asks with GetKeyState while it handles a key.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  const BYTE control = keys[VK_CONTROL];
  // The high bit is the one that means "down". The key is sent, not posted, so that it is handled
  // before the state is put back.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(window, WM_KEYDOWN, key, 1);
  SendMessageW(window, WM_KEYUP, key, 0xC0000001);
  // Without this, keys sent later by Press would still look as if Ctrl were held.
  keys[VK_CONTROL] = control;
  SetKeyboardState(keys);
}

void PressInDialog(HWND dialog, HWND control, WORD key) {
  SetFocus(control);
  MSG message{};
  message.hwnd = control;
  message.message = WM_KEYDOWN;
  message.wParam = key;
  message.lParam = 1;
  message.time = GetMessageTime();
  // The dialog manager has the first say; the key is translated and dispatched here only if it
  // declines, otherwise the control would get it twice.
  if (!IsDialogMessageW(dialog, &message)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The character that a key that reached the control makes, as the loop would take it.
  MSG character;
  while (PeekMessageW(&character, control, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    DispatchMessageW(&character);
  }
}

bool IsOpen(HWND dialog) {
  // EndDialog enables the owner again at once; the window itself goes only once its loop
  // has ended, and it shows only once its loop has run dry.
  HWND owner = GetWindow(dialog, GW_OWNER);
  // A dialog without an owner counts as not open, since the state of the owner is what tells.
  return IsWindow(dialog) && owner != nullptr && !IsWindowEnabled(owner);
}

namespace {

// Hand the wanted entry to ChooseByText and its findings back, as a menu chooser has no argument
// for either.
std::wstring menu_choice;
std::vector<std::wstring> menu_offered;

// Takes the place of the real menu and answers with the chosen command, or 0 for none. The text
// must match whole, its "&" included, and of several equal entries the last one wins.
int ChooseByText(HMENU menu, HWND, POINT) {
  menu_offered.clear();
  int chosen = 0;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    menu_offered.push_back(text);
    // A separator has an empty text, so without the first test an empty choice would match it.
    if (!menu_choice.empty() && menu_choice == text)
      chosen = static_cast<int>(GetMenuItemID(menu, i));
  }
  return chosen;
}

}  // namespace

std::vector<std::wstring> ChooseFromRowMenu(HWND list, int row, const std::wstring& entry) {
  // The row is scrolled into view first, as the click point is taken from where it then lies.
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  RECT item{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  POINT at{item.left + 20, (item.top + item.bottom) / 2};
  ClientToScreen(list, &at);
  menu_choice = entry;
  // Cleared here as well, so that a right click which brings up no menu returns an empty list and
  // not the entries of the menu before.
  menu_offered.clear();
  const auto shown = ChooseFromMenu;
  ChooseFromMenu = ChooseByText;
  // Sent, so the whole handling of the menu is over before the program's own chooser is put back.
  SendMessageW(GetParent(list), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list),
               MAKELPARAM(at.x, at.y));
  ChooseFromMenu = shown;
  return menu_offered;
}

}  // namespace wintest
