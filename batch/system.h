// What a batch needs of the platform: telling and listing a folder, reading a list of
// paths. Paths are bytes: the platform's own natively, and UTF-8 on Windows (with the
// unpaired surrogates that its names may hold kept as WTF-8 does).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/file_error.h"

namespace orv {

// The bytes of a list of paths, read in pieces.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `data`; 0 at the end, and also on a failure, which
  // `error` then tells.
  virtual size_t Read(char* data, size_t size, FileError& error) = 0;
};

// A file written whole or not at all: its bytes go to a temporary file beside it, which
// Commit puts in its place, over a file of that name; one that is not committed is
// removed when it goes.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Each false says why in `error`; nothing is then in place.
  virtual bool Write(const unsigned char* data, size_t size, FileError& error) = 0;
  virtual bool Commit(FileError& error) = 0;
};

struct FolderEntry {
  enum class Kind {
    kFile,    // a regular file, or an entry whose kind could not be told: opening it says why
    kFolder,  // a folder itself, not a link to one
    kLeftOut  // a link to a folder, a device, a FIFO, a socket
  };
  std::string name;
  Kind kind = Kind::kFile;
};

// Every call may come from any worker at any time, but the folder and list calls come
// from one at a time.
class BatchSystem {
 public:
  virtual ~BatchSystem() = default;
  // Whether `path` names a folder, or a link to one.
  virtual bool IsFolder(const std::string& path) = 0;
  // Adds the entries of folder `path` (not "." and "..") to `entries`, in any order;
  // returns why the folder could not be read, whole or in part.
  virtual FileError ListFolder(const std::string& path, std::vector<FolderEntry>& entries) = 0;
  // The path of entry `name` of folder `folder`.
  virtual std::string Join(const std::string& folder, const std::string& name) const = 0;
  // Opens a list of paths; "-" is standard input.
  virtual std::unique_ptr<ByteSource> OpenList(const std::string& path, FileError& error) = 0;
  // The path as messages name it (UTF-8).
  virtual std::string DisplayName(const std::string& path) const { return path; }
  // Whether a line of a list may end with CR LF, whose CR then belongs to no path.
  virtual bool ListLinesMayEndWithCr() const { return false; }
  // A file to write at `path`; null when its temporary file cannot be made, and `error`
  // says why.
  virtual std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path,
                                                       FileError& error) = 0;
};

}  // namespace orv
