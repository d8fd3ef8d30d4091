// Drives the program's real windows inside the test process: the main window runs
// modeless, every window it runs modally is handed to the test from inside its own
// modal loop, and every message box is recorded and dismissed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

enum class BoxIcon { kNone, kError, kWarning, kInformation, kQuestion, kOther };

struct MessageBoxRecord {
  std::wstring text;
  std::wstring caption;
  BoxIcon icon = BoxIcon::kNone;
  HWND owner = nullptr;
  int buttons = 0;  // visible push buttons
};

// Installs the hooks on this thread; call once before any window is created.
void InstallHarness();

// Every message box shown since the last ClearMessageBoxes, in order.
const std::vector<MessageBoxRecord>& MessageBoxes();
void ClearMessageBoxes();
// Runs while each message box is open, after it is recorded and before it is dismissed.
void OnMessageBox(std::function<void(HWND box)> action);

// The next dialog that is not a message box (a child window, the open-file dialog) is
// handed to `action` from inside its modal loop. Dialogs are matched in the order in
// which they open. With kClose the dialog is sent WM_CLOSE when the action returns, if it
// still exists; with kLeave the action ends it itself (the open-file dialog's buttons).
enum class AfterAction { kClose, kLeave };
void ExpectDialog(std::function<void(HWND dialog)> action, AfterAction after = AfterAction::kClose);
// Dialogs that opened with no action waiting (they were closed at once), and actions
// still waiting for a dialog.
int UnexpectedDialogs();
int PendingDialogActions();
// Forgets the waiting actions, the records, the message box action and the ignored windows.
void ResetDialogs();

// Windows that the harness must leave alone (the test's own main window).
void IgnoreWindow(HWND window);

// A message box: static texts, an icon and push buttons only, none of them numbered
// like the program's controls (which the open-file dialog and the program's windows are).
bool IsMessageBox(HWND dialog);
// What a message box shows. The icon is known only for a box of this process.
MessageBoxRecord ReadMessageBox(HWND box);

// Reading what a user sees, also in the windows of another process.
std::wstring WindowText(HWND window);
std::wstring ItemText(HWND dialog, int id);
std::wstring ClassName(HWND window);
std::vector<std::wstring> StaticTexts(HWND dialog);

struct Column {
  std::wstring header;
  int width = 0;
  int format = 0;
};
std::vector<Column> ListColumns(HWND list);
int ListRowCount(HWND list);
std::wstring ListCell(HWND list, int row, int column);
std::vector<std::vector<std::wstring>> ListRows(HWND list);
DWORD ListExtendedStyle(HWND list);

// What a user's actions send.
void Command(HWND window, int id);
void ClickListRow(HWND dialog, int list_id, int row);
void DoubleClickListRow(HWND dialog, int list_id, int row);
// Gives row `row` of `list` the focus and the selection, as the arrow keys do.
void FocusListRow(HWND list, int row);
// A click of the mouse on the header of column `column` of `list`, as a user sorts.
void ClickColumnHeader(HWND list, int column);
// Each character of `text` typed into `edit` after what it holds.
void TypeInto(HWND edit, const std::wstring& text);
// A key pressed on `window` alone.
void Press(HWND window, WORD key);
// The screen point at the middle of cell (`row`, `column`) of a report list.
POINT CellPoint(HWND list, int row, int column);
// The tooltip of the cells of `list`: a window of this thread with a tool on the list.
HWND TipOf(HWND list);
// What the tooltip shows with the mouse over cell (`row`, `column`); empty for a cell that
// shows whole.
std::wstring TipAt(HWND list, int row, int column);

// An image file in the temporary folder, removed again at the end of the test.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes, const wchar_t* suffix = L".exe");
  // At a path of the test's choosing.
  TempFile(std::wstring path, const std::vector<uint8_t>& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// Answers the open-file dialog with `path` and its open button.
void ChoosePath(HWND dialog, const std::wstring& path);
// Dismisses it with its cancel button.
void CancelChoice(HWND dialog);

// The bytes of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// The names of the files in `folder` (which ends with its separator), sorted: what a save
// left there, temporary files included.
std::vector<std::wstring> FilesIn(const std::wstring& folder);

// UTF-8 of a wide text, for messages in test output.
std::string Narrow(const std::wstring& text);

// The clipboard's Unicode text, "(no text)" without one.
std::wstring ClipboardText();
// A key pressed on `window` (a list, say) with Ctrl held down, as a user's Ctrl+key.
void PressWithControl(HWND window, WORD key);
// A key pressed with the focus on `control` of `dialog`, through the dialog manager as its
// modal loop hands it on: Escape and Enter become the dialog's IDCANCEL and IDOK unless the
// control asks for them.
void PressInDialog(HWND dialog, HWND control, WORD key);
// Whether the modal window `dialog` is still open, its owner disabled: EndDialog enables the
// owner at once, and the window goes only when its loop has ended.
bool IsOpen(HWND dialog);

// A right click on row `row` of the report list `list`, choosing the entry whose text is
// `entry` from its context menu (none when no entry has it, or for an empty `entry`);
// returns the entries it offered, a separator as an empty text.
std::vector<std::wstring> ChooseFromRowMenu(HWND list, int row, const std::wstring& entry);

}  // namespace wintest
