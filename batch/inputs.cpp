#include "inputs.h"

#include <algorithm>

#include "dump/dump.h"
#include "dump/text_table.h"
#include "image/text.h"

namespace orv {

namespace {

constexpr size_t kListChunk = 64 * 1024;
// Far beyond any path a system takes; a longer entry means the list is no list.
constexpr size_t kMaxListedPath = 1024 * 1024;

}  // namespace

struct InputSequence::List {
  std::string name;  // as the messages show it
  std::unique_ptr<ByteSource> source;
  std::string held;  // read, not yet handed out from `start` on
  size_t start = 0;
  size_t searched = 0;  // no separator in held[start, searched)
  bool ended = false;
};

InputSequence::InputSequence(const std::vector<std::string>& args, const DumpArguments& parsed,
                             DumpSystem& system)
    : parsed_(parsed), system_(system) {
  for (size_t index : parsed.files) sources_.push_back({index, args[index], false});
  for (const BatchArguments::List& list : parsed.batch.lists)
    sources_.push_back({list.position, list.path, true});
  std::stable_sort(sources_.begin(), sources_.end(),
                   [](const Source& a, const Source& b) { return a.position < b.position; });
}

InputSequence::~InputSequence() = default;

std::optional<size_t> InputSequence::KnownCount() const {
  if (parsed_.batch.recursive || !parsed_.batch.lists.empty()) return std::nullopt;
  return parsed_.files.size();
}

void InputSequence::Message(InputItem& item, const std::string& name, const std::string& what,
                            const FileError& error) const {
  item.path.clear();
  item.message = ToUtf8(EscapeControls(FromUtf8(name))) + ": " + what + " (" +
                 ToUtf8(EscapeControls(ReasonText(error))) + ")\n";
  item.status = kDumpCannotOpen;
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
  Message(item, system_.DisplayName(folder), "cannot read the folder", error);
  return true;
}

bool InputSequence::Start(const std::string& path, InputItem& item) {
  // A folder named as an input is walked even when the name is a link to it.
  if (parsed_.batch.recursive && system_.IsFolder(path)) return Enter(path, item);
  item.path = path;
  item.message.clear();
  item.walked = false;
  return true;
}

bool InputSequence::NextListed(std::string& path, InputItem& item) {
  List& list = *list_;
  const char separator = parsed_.batch.null_separated ? '\0' : '\n';
  for (;;) {
    const size_t end = list.held.find(separator, list.searched);
    // The last path of a list may lack its separator.
    if (end != std::string::npos || (list.ended && list.start < list.held.size())) {
      const size_t stop = end == std::string::npos ? list.held.size() : end;
      path.assign(list.held, list.start, stop - list.start);
      list.start = list.searched = std::min(stop + 1, list.held.size());
      if (!parsed_.batch.null_separated && system_.ListLinesMayEndWithCr() && !path.empty() &&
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
      Message(item, list.name, "cannot read the file list", error);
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
      item.path = path;
      item.message.clear();
      item.walked = true;
      return true;
    }
    if (list_) {
      std::string path;
      item.message.clear();
      if (NextListed(path, item)) {
        if (Start(path, item)) return true;
        continue;
      }
      list_.reset();
      if (item.IsMessage()) return true;
      continue;
    }
    if (next_source_ == sources_.size()) return false;
    const Source& source = sources_[next_source_++];
    if (!source.list) {
      if (Start(source.path, item)) return true;
      continue;
    }
    const std::string name =
        source.path == "-" ? "standard input" : system_.DisplayName(source.path);
    FileError error;
    std::unique_ptr<ByteSource> opened = system_.OpenList(source.path, error);
    if (!opened) {
      Message(item, name, "cannot read the file list", error);
      return true;
    }
    list_ = std::make_unique<List>();
    list_->name = name;
    list_->source = std::move(opened);
  }
}

}  // namespace orv
