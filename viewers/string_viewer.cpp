#include "viewers/string_viewer.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "base/win32_handle.h"
#include "image/hex.h"
#include "image/win32_file_reader.h"
#include "listings/strings/strings_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/image_title.h"
#include "ui/list_view.h"
#include "ui/modal_window.h"
#include "ui/shared_state.h"
#include "ui/wide.h"
#include "ui/window_layout.h"
#include "viewers/hex_viewer.h"

namespace {

// Takes the rows found since it last ran; and applies a typed minimum length once the
// typing pauses, so that "12" does not first scan for strings of one character.
constexpr UINT_PTR kTakeTimer = 1;
constexpr UINT kTakeEvery = 100;
constexpr auto kTakeTime = std::chrono::milliseconds(25);
constexpr UINT_PTR kLengthTimer = 2;
constexpr UINT kLengthPause = 400;
// The scan hands its rows over in batches of this many, or of what it found in this long.
constexpr uint64_t kBatchRows = 4096;
constexpr auto kBatchTime = std::chrono::milliseconds(50);

using Batch = std::unique_ptr<orv::CellTable>;

// One scan of the file on a thread of its own, through a handle of its own, whose rows
// the window takes a batch at a time. Ending it (or its owner) stops the scan at its next
// block or row.
class BackgroundScan final : public orv::RowSink, public orv::StringProgress {
 public:
  BackgroundScan(HANDLE file, const orv::StringOptions& options)
      : session_(file), options_(options), batch_(NewBatch()) {
    thread_ = std::thread([this] { Run(); });
  }
  // A module's memory, through a handle of its process.
  BackgroundScan(const ModuleTarget& module, const orv::StringOptions& options)
      : session_(module), options_(options), batch_(NewBatch()) {
    thread_ = std::thread([this] { Run(); });
  }
  ~BackgroundScan() override {
    stop_ = true;
    thread_.join();
  }
  BackgroundScan(const BackgroundScan&) = delete;
  BackgroundScan& operator=(const BackgroundScan&) = delete;

  void Stop() { stop_ = true; }
  bool Done() const { return done_; }
  uint64_t ReadBytes() const { return read_; }
  uint64_t TotalBytes() const { return total_; }
  // The batches handed over since the last call, in order.
  std::vector<Batch> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(ready_);
  }

  // Once Done(): the session, whose reader the scan used, and what the listing found, or
  // why it ended early.
  ImageSession& Session() { return session_; }
  const orv::ListingResult& Result() const { return result_; }
  bool Failed() const { return failed_; }
  const std::string& Failure() const { return failure_; }
  bool OutOfMemory() const { return out_of_memory_; }

  bool Row(const orv::CellView* cells, size_t count) override {
    if (stop_ || rows_ == orv::kMaxWindowRows) return false;
    if (!batch_->Row(cells, count)) {
      HandOver();
      if (!batch_->Row(cells, count)) return false;
    }
    ++rows_;
    if (batch_->Rows() >= kBatchRows || Clock::now() - handed_ >= kBatchTime) HandOver();
    return true;
  }
  uint64_t RowsLeft() const override { return orv::kMaxWindowRows - rows_; }
  bool Read(uint64_t done, uint64_t total) override {
    read_ = done;
    total_ = total;
    if (batch_->Rows() > 0 && Clock::now() - handed_ >= kBatchTime) HandOver();
    return !stop_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  static Batch NewBatch() { return std::make_unique<orv::CellTable>(orv::kStringColumns.size()); }

  void HandOver() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_.push_back(std::move(batch_));
    }
    batch_ = NewBatch();
    handed_ = Clock::now();
  }

  // No exception may leave the thread: the window says it once the scan is done.
  void Run() {
    try {
      result_ = orv::ListStrings(session_.Image(), options_, *this, this);
      HandOver();
    } catch (const std::bad_alloc&) {
      failed_ = out_of_memory_ = true;
    } catch (const std::exception& failure) {
      failed_ = true;
      failure_ = failure.what();
    }
    done_ = true;
  }

  ImageSession session_;
  orv::StringOptions options_;
  Batch batch_;
  uint64_t rows_ = 0;
  Clock::time_point handed_ = Clock::now();
  std::mutex mutex_;
  std::vector<Batch> ready_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> read_{0};
  std::atomic<uint64_t> total_{0};
  orv::ListingResult result_;
  bool failed_ = false;
  bool out_of_memory_ = false;
  std::string failure_;
  std::thread thread_;
};

// What the window was opened for: the whole file, or one section's raw data.
struct Stretch {
  uint64_t begin = 0;
  uint64_t end = UINT64_MAX;
  std::u16string name;
};

// The one strings window there is at a time.
struct StringWindow {
  HWND window = nullptr;
  VirtualList list;
  orv::StringOptions options;
  std::u16string name;
  UniqueHandle file;  // the scans' own handle on the open file, or on the module's process
  std::unique_ptr<BackgroundScan> scan;
  std::deque<Batch> waiting;  // taken from the scan, not yet in the list
};
StringWindow strings;

void SetStatus(const wchar_t* text) {
  SetDlgItemTextW(strings.window, IDC_STRING_STATUS, text);
}

// While `scanning`, with how far the scan has read; else the whole count.
void ShowCount(bool scanning) {
  wchar_t text[96];
  const auto rows = static_cast<unsigned long long>(strings.list.Table().Rows());
  if (scanning) {
    const uint64_t total = strings.scan->TotalBytes();
    const unsigned percent =
        total == 0 ? 0 : static_cast<unsigned>(strings.scan->ReadBytes() * 100 / total);
    swprintf(text, 96, L"正在查找：已找到 %llu 个字符串，已读 %u%%", rows, percent);
  } else {
    swprintf(text, 96, L"共 %llu 个字符串", rows);
  }
  SetStatus(text);
}

// Moves the rows found since into the list, for at most kTakeTime, so that the window
// answers between the turns; false when its table is full.
bool TakeRows() {
  const auto until = std::chrono::steady_clock::now() + kTakeTime;
  for (Batch& batch : strings.scan->Take()) strings.waiting.push_back(std::move(batch));
  bool room = true;
  orv::CellTable& table = strings.list.Rows();
  std::vector<orv::CellView> cells(orv::kStringColumns.size());
  while (room && !strings.waiting.empty() && std::chrono::steady_clock::now() < until) {
    const Batch& batch = strings.waiting.front();
    for (uint64_t row = 0; room && row < batch->Rows(); ++row) {
      for (size_t column = 0; column < cells.size(); ++column)
        cells[column] = batch->Cell(row, column);
      room = table.Row(cells.data(), cells.size());
    }
    strings.waiting.pop_front();
  }
  if (!room) strings.waiting.clear();
  strings.list.Grown();
  return room;
}

// The scan has ended: its last rows show, then what it met.
void Finish() {
  KillTimer(strings.window, kTakeTimer);
  // The notices run message loops of their own, in which the window may start another
  // scan or close: this one is the handler's alone.
  const std::unique_ptr<BackgroundScan> scan = std::move(strings.scan);
  orv::ListingResult result = scan->Result();
  result.stopped = result.stopped || strings.list.Rows().Cut();
  ShowCount(false);
  if (scan->Failed()) {
    ShowFillFailure(strings.window, scan->OutOfMemory() ? nullptr : scan->Failure().c_str());
    return;
  }
  scan->Session().ReportListing(result);
}

void OnTakeTimer() {
  if (!strings.scan) return;
  // A scan that is done has handed over its last rows already.
  const bool done = strings.scan->Done();
  if (!TakeRows()) strings.scan->Stop();
  if (done && strings.waiting.empty()) {
    Finish();
  } else {
    ShowCount(true);
  }
}

// Opens the handle that the scans read through, which no read of the window's thread
// moves: the same file, whatever its path has become since.
bool OpenOwnHandle() {
  if (strings.file.Valid()) return true;
  if (ModuleIsOpen()) {
    // A module's memory: the process's handle, which any thread may read through.
    HANDLE process = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), CurrentProcess.Get(), GetCurrentProcess(), &process,
                         0, FALSE, DUPLICATE_SAME_ACCESS))
      return false;
    strings.file.Reset(process);
    return true;
  }
  HANDLE file = ReOpenFile(CurrentFile.Get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
  orv::FileError error;
  if (file == INVALID_HANDLE_VALUE) file = OpenFileForReading(CurrentPath, &error);
  if (file == INVALID_HANDLE_VALUE) {
    ShowFileFailure(error);
    return false;
  }
  strings.file.Reset(file);
  return true;
}

// A scan with the window's rule, in place of the one before.
void StartScan() {
  KillTimer(strings.window, kTakeTimer);
  strings.scan.reset();
  strings.waiting.clear();
  strings.list.Clear();
  if (!FileIsOpen()) {
    SetStatus(L"未打开文件");
    return;
  }
  if (!OpenOwnHandle()) return;
  strings.scan =
      ModuleIsOpen()
          ? std::make_unique<BackgroundScan>(
                ModuleTarget{strings.file.Get(), CurrentProcessId, CurrentModule}, strings.options)
          : std::make_unique<BackgroundScan>(strings.file.Get(), strings.options);
  SetTimer(strings.window, kTakeTimer, kTakeEvery, nullptr);
  ShowCount(true);
}

bool Checked(int control) {
  return IsDlgButtonChecked(strings.window, control) == BST_CHECKED;
}

// The rule as the controls set it; a new rule starts a new scan.
void ApplyRule() {
  BOOL read = FALSE;
  const UINT typed = GetDlgItemInt(strings.window, IDC_STRING_MIN_LENGTH, &read, FALSE);
  const auto length =
      static_cast<uint32_t>(std::clamp<UINT>(read ? typed : 0, 1, orv::kLongestMinLength));
  if (!read || typed != length) SetDlgItemInt(strings.window, IDC_STRING_MIN_LENGTH, length, FALSE);
  orv::StringRule rule;
  rule.min_length = length;
  rule.utf16_unicode = Checked(IDC_STRING_UTF16_UNICODE);
  rule.utf8 = Checked(IDC_STRING_UTF8);
  orv::StringRule& now = strings.options.rule;
  if (rule.min_length == now.min_length && rule.utf16_unicode == now.utf16_unicode &&
      rule.utf8 == now.utf8)
    return;
  now = rule;
  RunFill(strings.window, StartScan);
}

void SetUpRowLinks();

INT_PTR OnInitDialog(HWND window, const Stretch* stretch) {
  strings.window = window;
  strings.options = {};
  if (stretch != nullptr) {
    strings.options.begin = stretch->begin;
    strings.options.end = stretch->end;
    SetWindowTextW(window, (L"字符串 " + ToWide(stretch->name)).c_str());
  }
  TitleWithOpenImage(window);
  if (!strings.list.SetUp(GetDlgItem(window, IDC_STRING_LIST), orv::kStringColumns)) return FALSE;
  SetUpRowLinks();
  // The list takes what the window gains; the status line, the width.
  const Anchor anchors[] = {{IDC_STRING_LIST, 0, 0, 1, 1}, {IDC_STRING_STATUS, 0, 0, 1, 0}};
  AnchorControls(window, anchors);
  HWND spin = GetDlgItem(window, IDC_STRING_MIN_LENGTH_SPIN);
  SendMessageW(spin, UDM_SETRANGE32, 1, orv::kLongestMinLength);
  SendMessageW(spin, UDM_SETPOS32, 0, orv::kDefaultMinLength);
  RunFill(window, StartScan);
  return TRUE;
}

// The bytes of a row's string: its offset, and its length in its encoding's units.
struct RowBytes {
  uint64_t offset = 0;
  uint64_t size = 0;
};

RowBytes BytesOfRow(uint64_t row) {
  const orv::CellTable& table = strings.list.Table();
  RowBytes bytes;
  // The offset cell holds at most sixteen upper-case digits.
  bytes.offset = orv::ParseHexLenient64(table.Cell(row, 0));
  const orv::CellView encoding = table.Cell(row, 3), text = table.Cell(row, 5);
  if (encoding == orv::EncodingText(orv::StringEncoding::kAscii))
    bytes.size = text.size();
  else if (encoding == orv::EncodingText(orv::StringEncoding::kUtf8))
    bytes.size = orv::ToUtf8(text).size();
  else
    bytes.size = 2 * text.size();
  return bytes;
}

// A double-click on a row, Enter, or its menu opens the hex view at its string's bytes: the
// row's own, wherever the sort and the filter show it.
void OpenRow(uint64_t row) {
  const RowBytes bytes = BytesOfRow(row);
  OpenHexViewer(strings.window, bytes.offset, bytes.size, u"字符串");
}

void SetUpRowLinks() {
  strings.list.SetRowOpener(OpenRow);
  strings.list.SetRowCommands([](uint64_t row) {
    return std::vector<VirtualList::RowCommand>{{kHexViewCommandText, [row] { OpenRow(row); }}};
  });
}

INT_PTR OnCommand(WPARAM wparam) {
  switch (LOWORD(wparam)) {
    case IDC_STRING_UTF16_UNICODE:
    case IDC_STRING_UTF8:
      ApplyRule();
      return TRUE;
    case IDC_STRING_MIN_LENGTH:
      if (HIWORD(wparam) == EN_CHANGE)
        SetTimer(strings.window, kLengthTimer, kLengthPause, nullptr);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR OnTimer(WPARAM timer) {
  if (timer == kLengthTimer) {
    KillTimer(strings.window, kLengthTimer);
    ApplyRule();
  } else if (timer == kTakeTimer) {
    RunFill(strings.window, OnTakeTimer);
  }
  return TRUE;
}

void OnClose(HWND window) {
  KillTimer(window, kTakeTimer);
  KillTimer(window, kLengthTimer);
  // Closing stops the scan; the rows and the handle go with the window.
  strings.scan.reset();
  strings.waiting.clear();
  strings.file.Reset();
  strings.list.Clear();
  EndDialog(window, 0);
}

}  // namespace

INT_PTR CALLBACK StringViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window, reinterpret_cast<const Stretch*>(lparam));
    case WM_COMMAND:
      return OnCommand(wparam);
    case WM_TIMER:
      return OnTimer(wparam);
    case WM_CLOSE:
      OnClose(window);
      strings.window = nullptr;
      return TRUE;
    default:
      return FALSE;
  }
}

void ShowSectionStrings(HWND owner, uint32_t index) {
  Stretch stretch;
  if (FileIsOpen()) {
    ImageSession session;
    const orv::AddressMap::RawData raw = session.Map().SectionRawData(index);
    stretch = {raw.start, uint64_t{raw.start} + raw.size, session.Map().SectionName(index)};
  }
  RunModalWindow(owner, IDD_STRING_VIEWER, StringViewerProc, reinterpret_cast<LPARAM>(&stretch));
}
