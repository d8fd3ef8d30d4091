#include "arguments.h"

#include <string_view>

namespace orv {

const char kDumpUsage[] =
    "usage: orvaldin-dump [--headers] [--sections] [--imports] [--exports] [--json]\n"
    "                     [--max-rows N] FILE...\n"
    "Prints the header summary and the section, import and export tables of each FILE;\n"
    "without a table option, all four. --json writes one object per file and line.\n"
    "--max-rows N stops a file's dump after N table rows (default 1000000).\n"
    "Exit status: 0 ok, 1 usage or a file that cannot be opened, 2 not a PE file,\n"
    "3 stopped at --max-rows; the highest of all files.\n";

namespace {

bool ParseCount(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
  }
  return true;
}

}  // namespace

DumpArguments ParseDumpArguments(const std::vector<std::string>& args) {
  DumpArguments result;
  bool any_table = false;
  bool headers = false, sections = false, imports = false, exports = false;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      result.files.push_back(i);
      continue;
    }
    if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      result.help = true;
    } else if (arg == "--headers") {
      headers = any_table = true;
    } else if (arg == "--sections") {
      sections = any_table = true;
    } else if (arg == "--imports") {
      imports = any_table = true;
    } else if (arg == "--exports") {
      exports = any_table = true;
    } else if (arg == "--json") {
      result.options.json = true;
    } else if (arg == "--max-rows" || arg.substr(0, 11) == "--max-rows=") {
      std::string_view value;
      if (arg.size() > 10) {
        value = arg.substr(11);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (!ParseCount(value, result.options.max_rows)) {
        result.error = "--max-rows needs a number of rows";
        return result;
      }
    } else {
      result.error = "unknown option " + std::string(arg);
      return result;
    }
  }
  if (any_table) {
    result.options.headers = headers;
    result.options.sections = sections;
    result.options.imports = imports;
    result.options.exports = exports;
  }
  if (!result.help && result.files.empty()) result.error = "no file given";
  return result;
}

}  // namespace orv
