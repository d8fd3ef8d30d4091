// The dump tool's command line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dump/dump.h"

namespace orv {

struct DumpArguments {
  DumpOptions options;
  std::vector<size_t> files;  // indices into the arguments
  bool help = false;
  std::string error;  // set when the command line is not understood
};

// `args` without the program name, as UTF-8. With no table option, all four tables.
DumpArguments ParseDumpArguments(const std::vector<std::string>& args);

extern const char kDumpUsage[];

}  // namespace orv
