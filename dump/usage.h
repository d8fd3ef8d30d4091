// The dump tool's --help. The synopsis, the sentence on the tables and the one on their
// JSON keys come from the registry of tables; the rest is fixed text.
#pragma once

#include <string>

namespace orv {

const std::string& DumpUsage();

}  // namespace orv
