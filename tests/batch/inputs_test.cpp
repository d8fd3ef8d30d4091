// The sequence of a run's files over an in-memory system: lists read in pieces, their
// separators and line ends, lists that fail part way, and walks of folders that the
// system lists in any order or only in part.
#include "batch/inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"

namespace orv {
namespace {

using Paths = std::vector<std::string>;

// Hands out its bytes a few at a time (a short list) so that paths cross the pieces,
// then fails if told to.
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string bytes, bool fails) : bytes_(std::move(bytes)), fails_(fails) {}
  size_t Read(char* data, size_t size, FileError& error) override {
    const size_t piece = bytes_.size() < 4096 ? 3 : 64 * 1024;
    const size_t count = std::min({size, bytes_.size() - at_, piece});
    if (count == 0 && fails_) error = {FileError::Kind::kSystem, u"Input/output error"};
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
              bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count), data);
    at_ += count;
    return count;
  }

 private:
  std::string bytes_;
  bool fails_;
  size_t at_ = 0;
};

struct Folder {
  std::vector<FolderEntry> entries;  // in the order the system gives them
  bool fails = false;                // after giving them
};

class MemorySystem final : public BatchSystem {
 public:
  bool IsFolder(const std::string& path) override { return folders.count(path) != 0; }
  FileError ListFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    const Folder& folder = folders.at(path);
    entries.insert(entries.end(), folder.entries.begin(), folder.entries.end());
    if (!folder.fails) return {};
    return {FileError::Kind::kSystem, u"Permission denied"};
  }
  std::string Join(const std::string& folder, const std::string& name) const override {
    return folder + "/" + name;
  }
  std::unique_ptr<ByteSource> OpenList(const std::string& path, FileError& error) override {
    const auto list = lists.find(path);
    if (list == lists.end()) {
      error = {FileError::Kind::kSystem, u"No such file or directory"};
      return nullptr;
    }
    return std::make_unique<PieceSource>(list->second, failing_lists.count(path) != 0);
  }
  bool ListLinesMayEndWithCr() const override { return crlf; }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string&, FileError& error) override {
    error = {FileError::Kind::kSystem, u"Read-only file system"};
    return nullptr;
  }

  std::map<std::string, Folder> folders;
  std::map<std::string, std::string> lists;
  std::map<std::string, bool> failing_lists;
  bool crlf = false;
};

// A file, a folder or a list, as the run's inputs give it.
Inputs::Input File(const std::string& path) {
  return {path, false};
}
Inputs::Input List(const std::string& path) {
  return {path, true};
}

// Every item of the run over `inputs`: a path, or "! list" or "! folder" with the name
// and the reason of what could not be read.
Paths Items(MemorySystem& system, const Inputs& inputs) {
  InputSequence sequence(inputs, system);
  Paths items;
  InputItem item;
  while (sequence.Next(item)) {
    if (item.IsFile() && !item.error.Failed()) {
      items.push_back(item.path);
      continue;
    }
    const char* what = item.IsFile()                               ? "file"
                       : item.kind == InputItem::Kind::kUnreadList ? "list"
                                                                   : "folder";
    items.push_back("! " + std::string(what) + " " + item.path + " (" +
                    ToUtf8(item.error.system_reason) + ")");
  }
  EXPECT_FALSE(sequence.Next(item)) << "the end stays the end";
  return items;
}

TEST(InputSequence, ListsSplitOnTheirSeparatorAcrossPieces) {
  struct Case {
    const char* name;
    std::string bytes;
    bool nul;
    bool crlf;
    Paths paths;
  };
  const Case cases[] = {
      {"lines", "a.dll\nsub/b.dll\n", false, false, {"a.dll", "sub/b.dll"}},
      {"no last line end", "a.dll\nb.dll", false, false, {"a.dll", "b.dll"}},
      {"blank lines", "\n\na.dll\n\n\nb.dll\n\n", false, false, {"a.dll", "b.dll"}},
      {"CR kept natively", "a.dll\r\nb\r\n", false, false, {"a.dll\r", "b\r"}},
      {"CR LF on Windows", "a.dll\r\nb\r\n", false, true, {"a.dll", "b"}},
      {"NUL", std::string("a\nb.dll\0c d.dll\0", 16), true, false, {"a\nb.dll", "c d.dll"}},
      {"NUL, CR kept", std::string("a\r\0b", 4), true, true, {"a\r", "b"}},
      {"any byte", std::string("\xff\x01\xe6\xa0\xb7\0", 6), true, false, {"\xff\x01\xe6\xa0\xb7"}},
      {"empty", "", false, false, {}},
      // A byte order mark at the start names nothing (a list from a text editor); elsewhere,
      // or in a NUL-separated list, it is part of a name.
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a.dll\n\xEF\xBB\xBF"
       "b\n",
       false,
       false,
       {"a.dll",
        "\xEF\xBB\xBF"
        "b"}},
      {"byte order mark, CR LF",
       "\xEF\xBB\xBF"
       "a.dll\r\n",
       false,
       true,
       {"a.dll"}},
      {"byte order mark alone", "\xEF\xBB\xBF", false, false, {}},
      {"byte order mark cut", "\xEF\xBB", false, false, {"\xEF\xBB"}},
      {"byte order mark, NUL",
       std::string("\xEF\xBB\xBF"
                   "a\0",
                   5),
       true,
       false,
       {"\xEF\xBB\xBF"
        "a"}},
      // A line with a NUL is refused whole: the system would open the part before it.
      {"NUL in a line",
       std::string("a.exe\0junk\nb\n", 13),
       false,
       false,
       {"! file " + std::string("a.exe\0junk", 10) + " (a NUL byte in the entry)", "b"}},
  };
  for (const Case& c : cases) {
    MemorySystem system;
    system.lists["list"] = c.bytes;
    system.crlf = c.crlf;
    EXPECT_EQ(Items(system, {{List("list")}, false, c.nul}), c.paths) << c.name;
  }
}

// The paths before a failure are listed, the one it cut is not, and the message takes
// its place; an entry too long for a path ends the list the same way.
TEST(InputSequence, AListThatCannotBeReadIsNamedAndTheRunGoesOn) {
  MemorySystem system;
  system.lists["broken"] = "a\nb\ncut";
  system.failing_lists["broken"] = true;
  system.lists["long"] = "a\n" + std::string(2 * 1024 * 1024, 'x');
  EXPECT_EQ(Items(system, {{List("broken"), File("z"), List("absent"), File("y")}}),
            (Paths{"a", "b", "! list broken (Input/output error)", "z",
                   "! list absent (No such file or directory)", "y"}));
  EXPECT_EQ(Items(system, {{List("long")}}),
            (Paths{"a", "! list long (an entry longer than 1 MiB)"}));
}

// Entries in byte order whatever order the system gives, each folder's content at its
// place; links to folders and other files left out; a folder read in part lists what it
// gave after its message.
TEST(InputSequence, AWalkIsInByteOrderAndGoesOnPastWhatCannotBeRead) {
  using Kind = FolderEntry::Kind;
  MemorySystem system;
  system.folders["r"] = {{{"b.dll", Kind::kFile},
                          {"sub", Kind::kFolder},
                          {"Z.dll", Kind::kFile},
                          {"link", Kind::kLeftOut},
                          {"a.dll", Kind::kFile},
                          {"locked", Kind::kFolder},
                          {"\xe5\x90\x8d.dll", Kind::kFile},
                          {"sub.dll", Kind::kFile}}};
  system.folders["r/sub"] = {{{"y", Kind::kFile}, {"x", Kind::kFile}}};
  system.folders["r/locked"] = {{{"seen", Kind::kFile}}, true};
  EXPECT_EQ(Items(system, {{File("r"), File("r/sub")}, true}),
            (Paths{"r/Z.dll", "r/a.dll", "r/b.dll", "! folder r/locked (Permission denied)",
                   "r/locked/seen", "r/sub/x", "r/sub/y", "r/sub.dll", "r/\xe5\x90\x8d.dll",
                   "r/sub/x", "r/sub/y"}));
  // Without the walk a folder is a path like any other, which opening then refuses.
  EXPECT_EQ(Items(system, {{File("r")}}), Paths{"r"});
}

// The count is known only when each input is one item: no list and no walk.
TEST(InputSequence, KnowsItsCountOfFilesAloneBeforeTheRun) {
  MemorySystem system;
  EXPECT_EQ(InputSequence({{File("a"), File("b")}}, system).KnownCount(), std::optional<size_t>(2));
  EXPECT_EQ(InputSequence({{File("a"), List("l")}}, system).KnownCount(), std::nullopt);
  EXPECT_EQ(InputSequence({{File("a")}, true}, system).KnownCount(), std::nullopt);
}

}  // namespace
}  // namespace orv
