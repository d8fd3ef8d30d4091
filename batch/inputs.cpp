#include "inputs.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace orv {

namespace {

constexpr size_t kListChunk = 64 * 1024;
// Far beyond any path a system takes; a longer entry means the list is no list.
constexpr size_t kMaxListedPath = 1024 * 1024;
// What a text editor may write at the start of a list in UTF-8; it names nothing.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

struct InputSequence::List {
  std::string name;  // as it is shown
  std::unique_ptr<ByteSource> source;
  std::string held;  // read, not yet handed out from `start` on
  size_t start = 0;
  size_t searched = 0;  // no separator in held[start, searched)
  bool begun = false;   // a byte order mark has been looked for
  bool ended = false;
};

InputSequence::InputSequence(Inputs inputs, BatchSystem& system)
    : inputs_(std::move(inputs)), system_(system) {}

InputSequence::~InputSequence() = default;

std::optional<size_t> InputSequence::KnownCount() const {
  const auto is_list = [](const Inputs::Input& input) { return input.list; };
  if (inputs_.walk || std::any_of(inputs_.in_order.begin(), inputs_.in_order.end(), is_list))
    return std::nullopt;
  return inputs_.in_order.size();
}

void InputSequence::Unread(InputItem& item, InputItem::Kind kind, const std::string& name,
                           const FileError& error) {
  item.kind = kind;
  item.path = name;
  item.error = error;
  item.walked = false;
}

bool InputSequence::Enter(const std::string& folder, InputItem& item) {
  Level level;
  level.folder = folder;
  const FileError error = system_.ListFolder(folder, level.entries);
  // Byte order: the same on every system, and for names in any script.
  std::sort(level.entries.begin(), level.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  if (!level.entries.empty()) walk_.push_back(std::move(level));
  if (!error.Failed()) return false;
  Unread(item, InputItem::Kind::kUnreadFolder, system_.DisplayName(folder), error);
  return true;
}

bool InputSequence::Start(const std::string& path, InputItem& item) {
  item.kind = InputItem::Kind::kFile;
  item.path = path;
  item.error = {};
  item.walked = false;
  // A line of a list may hold a NUL, which no path holds: the system would take the part
  // before it for the path.
  if (path.find('\0') != std::string::npos) {
    item.error = {FileError::Kind::kSystem, u"a NUL byte in the entry"};
    return true;
  }
  // A folder named as an input is walked even when the name is a link to it.
  if (inputs_.walk && system_.IsFolder(path)) return Enter(path, item);
  return true;
}

bool InputSequence::NextListed(std::string& path, InputItem& item) {
  List& list = *list_;
  const char separator = inputs_.null_separated ? '\0' : '\n';
  for (;;) {
    if (!list.begun && (list.held.size() >= kByteOrderMark.size() || list.ended)) {
      list.begun = true;
      if (!inputs_.null_separated &&
          list.held.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0)
        list.start = list.searched = kByteOrderMark.size();
    }
    const size_t end = list.begun ? list.held.find(separator, list.searched) : std::string::npos;
    // The last path of a list may lack its separator.
    if (list.begun && (end != std::string::npos || (list.ended && list.start < list.held.size()))) {
      const size_t stop = end == std::string::npos ? list.held.size() : end;
      path.assign(list.held, list.start, stop - list.start);
      list.start = list.searched = std::min(stop + 1, list.held.size());
      if (!inputs_.null_separated && system_.ListLinesMayEndWithCr() && !path.empty() &&
          path.back() == '\r')
        path.pop_back();
      // An empty line names no file.
      if (path.empty()) continue;
      return true;
    }
    if (list.ended) return false;
    list.searched = list.held.size();
    FileError error;
    if (list.held.size() - list.start > kMaxListedPath)
      error = {FileError::Kind::kSystem, u"an entry longer than 1 MiB"};
    size_t got = 0;
    if (!error.Failed()) {
      // What was handed out goes, once it is the larger part.
      if (list.start > list.held.size() / 2) {
        list.held.erase(0, list.start);
        list.searched -= list.start;
        list.start = 0;
      }
      const size_t before = list.held.size();
      list.held.resize(before + kListChunk);
      got = list.source->Read(&list.held[before], kListChunk, error);
      list.held.resize(before + got);
    }
    if (got == 0) list.ended = true;
    if (error.Failed()) {
      // The path cut by the failure is no path.
      list.held.clear();
      list.start = list.searched = 0;
      Unread(item, InputItem::Kind::kUnreadList, list.name, error);
      return false;
    }
  }
}

bool InputSequence::Next(InputItem& item) {
  for (;;) {
    while (!walk_.empty()) {
      Level& level = walk_.back();
      if (level.next == level.entries.size()) {
        walk_.pop_back();
        continue;
      }
      const FolderEntry& entry = level.entries[level.next++];
      if (entry.kind == FolderEntry::Kind::kLeftOut) continue;
      const std::string path = system_.Join(level.folder, entry.name);
      if (entry.kind == FolderEntry::Kind::kFolder) {
        if (Enter(path, item)) return true;
        continue;
      }
      item.kind = InputItem::Kind::kFile;
      item.path = path;
      item.error = {};
      item.walked = true;
      return true;
    }
    if (list_) {
      std::string path;
      item.kind = InputItem::Kind::kFile;
      if (NextListed(path, item)) {
        if (Start(path, item)) return true;
        continue;
      }
      list_.reset();
      if (!item.IsFile()) return true;
      continue;
    }
    if (next_input_ == inputs_.in_order.size()) return false;
    const Inputs::Input& input = inputs_.in_order[next_input_++];
    if (!input.list) {
      if (Start(input.path, item)) return true;
      continue;
    }
    const std::string name = input.path == "-" ? "standard input" : system_.DisplayName(input.path);
    FileError error;
    std::unique_ptr<ByteSource> opened = system_.OpenList(input.path, error);
    if (!opened) {
      Unread(item, InputItem::Kind::kUnreadList, name, error);
      return true;
    }
    list_ = std::make_unique<List>();
    list_->name = name;
    list_->source = std::move(opened);
  }
}

}  // namespace orv
