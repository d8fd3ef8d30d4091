// The files of a run, one after the other in the order of its inputs: each file, the
// paths of each list, and when folders are walked the files of each folder among them,
// in sorted order. Read as the run goes, so that a list or a tree of any size needs no
// more memory than its longest path and its largest folders.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_error.h"
#include "batch/system.h"

namespace orv {

// What a run works on, in the order given.
struct Inputs {
  struct Input {
    std::string path;
    bool list = false;  // a list of paths ("-" for standard input), not a file or folder
  };
  std::vector<Input> in_order;
  bool walk = false;            // a folder among them, or in their lists, is walked
  bool null_separated = false;  // the lists' paths end with NUL, not a line end
};

// One step of the run: a file to work on, or a list or folder that could not be read,
// which takes its place in the order.
struct InputItem {
  enum class Kind { kFile, kUnreadFolder, kUnreadList };
  Kind kind = Kind::kFile;
  std::string path;  // of the file, or of what could not be read as it is shown
  // Why it could not be read; for a file, why it is refused without being opened (a
  // listed path that holds a NUL byte).
  FileError error;
  bool walked = false;  // a file found in a folder, not named
  bool IsFile() const { return kind == Kind::kFile; }
};

class InputSequence {
 public:
  // Keeps a reference to `system`.
  InputSequence(Inputs inputs, BatchSystem& system);
  ~InputSequence();
  InputSequence(const InputSequence&) = delete;
  InputSequence& operator=(const InputSequence&) = delete;

  // The next item; false at the end, and from then on.
  bool Next(InputItem& item);
  // How many items there are, when that is known before the run: with files alone and
  // no walk.
  std::optional<size_t> KnownCount() const;

 private:
  struct Level {
    std::string folder;
    std::vector<FolderEntry> entries;  // sorted
    size_t next = 0;
  };
  struct List;

  // Starts on one path of the inputs or of a list: a file, or a folder to walk.
  // Returns whether `item` is set.
  bool Start(const std::string& path, InputItem& item);
  // Lists `folder` for the walk; returns whether `item` tells that it could not be read.
  bool Enter(const std::string& folder, InputItem& item);
  // The next path of the open list into `path`; false at the list's end, when `item`
  // may tell that the list could not be read to its end.
  bool NextListed(std::string& path, InputItem& item);
  // Makes `item` the folder or list `name` that could not be read.
  static void Unread(InputItem& item, InputItem::Kind kind, const std::string& name,
                     const FileError& error);

  const Inputs inputs_;
  BatchSystem& system_;
  size_t next_input_ = 0;
  std::unique_ptr<List> list_;
  std::vector<Level> walk_;
};

}  // namespace orv
