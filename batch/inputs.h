// The files of a run, one after the other in the order the command line gives them:
// each FILE, the paths of each --files-from list, and with -r the files of each folder
// among them, walked in sorted order. Read as the run goes, so that a list or a tree of
// any size needs no more memory than its longest path and its largest folders.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/system.h"
#include "dump/arguments.h"

namespace orv {

// One step of the run: a file to work on, or a message of a list or folder that could
// not be read, which takes its place in the order.
struct InputItem {
  std::string path;     // the file, when message is empty
  std::string message;  // a whole line for stderr
  int status = 0;       // the message's exit status
  bool walked = false;  // found in a folder, not named
  bool IsMessage() const { return !message.empty(); }
};

class InputSequence {
 public:
  // Keeps references to all three.
  InputSequence(const std::vector<std::string>& args, const DumpArguments& parsed,
                DumpSystem& system);
  ~InputSequence();
  InputSequence(const InputSequence&) = delete;
  InputSequence& operator=(const InputSequence&) = delete;

  // The next item; false at the end, and from then on.
  bool Next(InputItem& item);
  // How many items there are, when that is known before the run: with the command
  // line's files alone and no walk.
  std::optional<size_t> KnownCount() const;

 private:
  struct Source {
    size_t position;   // in the arguments
    std::string path;  // of the file, or of the list
    bool list;
  };
  struct Level {
    std::string folder;
    std::vector<FolderEntry> entries;  // sorted
    size_t next = 0;
  };
  struct List;

  // Starts on one path of the command line or of a list: a file, or a folder to walk.
  // Returns whether `item` is set.
  bool Start(const std::string& path, InputItem& item);
  // Lists `folder` for the walk; returns whether it gave a message.
  bool Enter(const std::string& folder, InputItem& item);
  // The next path of the open list into `path`, or a message into `item`; false at
  // the list's end.
  bool NextListed(std::string& path, InputItem& item);
  void Message(InputItem& item, const std::string& name, const std::string& what,
               const FileError& error) const;

  const DumpArguments& parsed_;
  DumpSystem& system_;
  std::vector<Source> sources_;
  size_t next_source_ = 0;
  std::unique_ptr<List> list_;
  std::vector<Level> walk_;
};

}  // namespace orv
