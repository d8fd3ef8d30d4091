// The dump tool's command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dump/dump.h"
#include "dump/image_files.h"
#include "listings/resources/resource_data.h"

namespace orv {

// A conversion run prints one conversion instead of the tables: of an address in each
// FILE, or of a time stamp, which needs no FILE; or the bytes of one resource of one FILE;
// or the bytes of each FILE at an offset, an RVA or a VA.
enum class Conversion { kNone, kVa, kRva, kOffset, kStamp, kResourceData, kHex, kHexRva, kHexVa };

// Where the files come from and how many are worked on at once.
struct BatchArguments {
  bool recursive = false;       // -r: a folder among the inputs is walked
  bool pe_only = false;         // files that fail the signature checks are left out
  bool null_separated = false;  // -0: the lists' paths end with NUL, not a line end
  size_t jobs = 0;              // -j: workers; 0 for one per processor
  // Each --files-from value ("-" for standard input) with the index of its option, so
  // that lists and files keep the order of the command line.
  struct List {
    size_t position;
    std::string path;
  };
  std::vector<List> lists;
};

struct DumpArguments {
  DumpOptions options;
  Conversion conversion = Conversion::kNone;
  std::string conversion_text;  // the value as given, read by the conversion itself
  ResourceChoice resource;      // --resource-data's TYPE/NAME/LANG
  std::vector<size_t> files;    // indices into the arguments
  bool help = false;
  std::string error;  // set when the command line is not understood
  BatchArguments batch;
  bool version = false;
  // --process PID[:MODULE]: a module of a running process instead of FILEs.
  bool process = false;
  ProcessChoice process_choice;
  std::string save_image;  // --save-image FILE, with --process
};

// `args` without the program name, as UTF-8. Each table's option is its registry entry's;
// with none, the tables dumped by default (and none with --save-image). --process takes
// no FILE, list, walk or conversion; --save-image needs it. --compare-file lists
// nothing of a FILE. A conversion option takes no table option and
// no --max-rows. The conversion's value is read by the run, which refuses one that is not
// hexadecimal with its own status.
DumpArguments ParseDumpArguments(const std::vector<std::string>& args);

// A count on the command line: decimal digits alone, at most 19 of them, so that it cannot
// overflow.
bool ParseCount(std::string_view text, uint64_t& value);

}  // namespace orv
