#include "ui/clipboard.h"

#include <cstring>

namespace {

// Owns the clipboard from a successful open until the end of the scope.
class ClipboardOpen {
 public:
  explicit ClipboardOpen(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
  ~ClipboardOpen() {
    if (open_) CloseClipboard();
  }
  ClipboardOpen(const ClipboardOpen&) = delete;
  ClipboardOpen& operator=(const ClipboardOpen&) = delete;
  bool IsOpen() const { return open_; }

 private:
  bool open_;
};

}  // namespace

bool CopyTextToClipboard(HWND owner, std::wstring_view text) {
  ClipboardOpen clipboard(owner);
  if (!clipboard.IsOpen() || !EmptyClipboard()) return false;
  const size_t bytes = 2 * text.size() + 4;  // the text, its zero and one more zero unit
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block == nullptr) return false;
  void* memory = GlobalLock(block);
  if (memory == nullptr) {
    GlobalFree(block);
    return false;
  }
  std::memset(memory, 0, bytes);
  std::memcpy(memory, text.data(), 2 * text.size());
  GlobalUnlock(block);
  // The clipboard owns the block once it takes it.
  if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
    GlobalFree(block);
    return false;
  }
  return true;
}
