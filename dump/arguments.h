// The dump tool's command line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dump/dump.h"

namespace orv {

// A conversion run prints one conversion instead of the tables: of an address in each
// FILE, or of a time stamp, which needs no FILE.
enum class Conversion { kNone, kVa, kRva, kOffset, kStamp };

struct DumpArguments {
  DumpOptions options;
  Conversion conversion = Conversion::kNone;
  std::string conversion_text;  // the value as given, read by the conversion itself
  std::vector<size_t> files;    // indices into the arguments
  bool help = false;
  std::string error;  // set when the command line is not understood
};

// `args` without the program name, as UTF-8. With no table option, all four tables. A
// conversion option takes no table option and no --max-rows.
DumpArguments ParseDumpArguments(const std::vector<std::string>& args);

extern const char kDumpUsage[];

}  // namespace orv
