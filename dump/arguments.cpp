#include "arguments.h"

#include <string_view>

namespace orv {

const char kDumpUsage[] =
    "usage: orvaldin-dump [--headers] [--sections] [--imports] [--exports]\n"
    "                     [--file-header] [--optional-header] [--directories]\n"
    "                     [--delay-imports] [--json] [--max-rows N] FILE...\n"
    "       orvaldin-dump (--va X | --rva X | --offset X) [--json] FILE...\n"
    "       orvaldin-dump --stamp X [--json]\n"
    "       orvaldin-dump --version\n"
    "Prints the tables of each FILE: --headers the header summary; --sections, --imports\n"
    "(with every library's functions) and --exports the three tables; --file-header and\n"
    "--optional-header every field of those headers with its meaning; --directories the\n"
    "data directories; --delay-imports the delay-load table with every library's\n"
    "functions. Without a table option, all eight.\n"
    "--json writes one object per file and line. Its keys: file; headers (an object of the\n"
    "summary's fields, null when a signature check fails); sections (rows); imports\n"
    "([{\"row\":[...],\"thunks\":[rows]}]); exports ({\"fields\":{...},\"rows\":[rows]}, null\n"
    "without an export directory; a row's fifth cell is a forwarder's target, else null);\n"
    "file_header and optional_header (rows of field, value, meaning); directories (rows\n"
    "of name, RVA, size, location); delay_imports (as imports); section_headers_past_end\n"
    "(only when NumberOfSections counts headers past the end of the file: how many);\n"
    "notices; truncated.\n"
    "A PE32+ (64-bit) image is read at its own layout: its ImageBase, its thunk values\n"
    "and its VAs have 16 digits, every other value as in PE32, and BaseOfData, which it\n"
    "lacks, is empty (null in JSON).\n"
    "--max-rows N stops a file's dump after N table rows (default 1000000).\n"
    "--va, --rva, --offset X: the VA, RVA, file offset and location of address X in each\n"
    "  FILE, as the address calculator gives them, with the image base of the FILE's\n"
    "  header (0 when its checks fail). X is 1 to 8 hexadecimal digits, either case,\n"
    "  with or without 0x; a VA may have 16 for a PE32+ image (whose RVA must fit in\n"
    "  32 bits), and is refused for a PE32 image. Each failed translation writes\n"
    "  \"地址超出范围了:-)\" to stderr and counts in the notices.\n"
    "--stamp X: the UTC date and time of time stamp X, read as the addresses are.\n"
    "A conversion prints only the conversion, so it takes no table option or --max-rows.\n"
    "JSON forms: {\"file\":\"a.dll\",\"va\":\"10001050\",\"rva\":\"00001050\",\n"
    "  \"offset\":\"00000450\",\"location\":\".text\",\"notices\":0} and\n"
    "  {\"stamp\":\"5F5E1000\",\"date\":\"2020-09-13\",\"time\":\"12:26:40\"}.\n"
    "The files of the tables and of the conversions alike come in the order given:\n"
    "each FILE, and the paths of each list.\n"
    "--files-from LIST: a path a line (\"-\": standard input; UTF-8 in the Windows\n"
    "  build); with -0, each path ends with a NUL byte, as find -print0 writes them.\n"
    "-r, --recursive: a folder is walked in sorted order, every regular file in it\n"
    "  dumped; links to folders met in the walk are not followed, and a folder that\n"
    "  cannot be read is named on stderr.\n"
    "--pe-only: files that fail the MZ/PE checks are left out, silently.\n"
    "-j, --jobs N: N files at once (default: one per processor); the output is in the\n"
    "  order of the files and the same for every N.\n"
    "A file that cannot be opened is named on stderr with the reason; with --json it\n"
    "  also gets a line {\"file\":\"a.dll\",\"error\":\"No such file or directory\"}.\n"
    "Exit status: 0 ok, 1 usage or a file or folder that cannot be opened or read, 2\n"
    "not a PE file, 3 truncated: stopped at --max-rows, 4 a conversion value that is not\n"
    "hexadecimal; the highest of all files. These end the run at once: 5 the output\n"
    "cannot be written (\"orvaldin-dump: write error: REASON\", nothing for a closed\n"
    "pipe), 6 out of memory, 7 an internal error.\n";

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

// For an option that takes a value, as "--name=value" or as "--name value": whether
// args[i] is that option, with the value in `value` (`missing` set when there is none).
bool TakesValue(const std::vector<std::string>& args, size_t& i, std::string_view name,
                std::string_view& value, bool& missing) {
  std::string_view arg = args[i];
  if (arg.substr(0, name.size()) != name) return false;
  if (arg.size() == name.size()) {
    missing = i + 1 >= args.size();
    if (!missing) value = args[++i];
    return true;
  }
  if (arg[name.size()] != '=') return false;
  value = arg.substr(name.size() + 1);
  missing = false;
  return true;
}

struct ConversionOption {
  const char* name;
  Conversion conversion;
};

const ConversionOption kConversionOptions[] = {
    {"--va", Conversion::kVa},
    {"--rva", Conversion::kRva},
    {"--offset", Conversion::kOffset},
    {"--stamp", Conversion::kStamp},
};

// The options of a batch: where the files come from, and how many workers. Returns
// whether args[i] is one of them; sets `error` when its value is wrong.
constexpr uint64_t kMaxJobs = 1024;

bool ParseBatchOption(const std::vector<std::string>& args, size_t& i, BatchArguments& batch,
                      std::string& error) {
  const size_t position = i;
  std::string_view arg = args[i];
  std::string_view value;
  bool missing = false;
  if (arg == "-r" || arg == "--recursive") {
    batch.recursive = true;
  } else if (arg == "--pe-only") {
    batch.pe_only = true;
  } else if (arg == "-0" || arg == "--null") {
    batch.null_separated = true;
  } else if (TakesValue(args, i, "--files-from", value, missing)) {
    if (missing || value.empty()) {
      error = "--files-from needs a file (\"-\" for standard input)";
    } else {
      batch.lists.push_back({position, std::string(value)});
    }
  } else if (TakesValue(args, i, "--jobs", value, missing) || arg.substr(0, 2) == "-j") {
    // Also -jN, with the number joined.
    if (arg.substr(0, 2) == "-j" && arg.size() > 2) {
      value = arg.substr(2);
    } else if (arg == "-j") {
      missing = i + 1 >= args.size();
      if (!missing) value = args[++i];
    }
    uint64_t jobs = 0;
    if (missing || !ParseCount(value, jobs) || jobs < 1 || jobs > kMaxJobs) {
      error = "-j needs a number of workers from 1 to " + std::to_string(kMaxJobs);
    } else {
      batch.jobs = static_cast<size_t>(jobs);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

DumpArguments ParseDumpArguments(const std::vector<std::string>& args) {
  DumpArguments result;
  bool any_table = false;
  bool headers = false, sections = false, imports = false, exports = false;
  bool file_header = false, optional_header = false, directories = false, delay_imports = false;
  bool max_rows_given = false;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      result.files.push_back(i);
      continue;
    }
    std::string_view value;
    bool missing = false;
    const ConversionOption* conversion = nullptr;
    for (const ConversionOption& option : kConversionOptions) {
      if (TakesValue(args, i, option.name, value, missing)) {
        conversion = &option;
        break;
      }
    }
    if (conversion != nullptr) {
      if (missing) {
        result.error = std::string(conversion->name) + " needs a hexadecimal value";
        return result;
      }
      if (result.conversion != Conversion::kNone) {
        result.error = "only one of --va, --rva, --offset and --stamp";
        return result;
      }
      result.conversion = conversion->conversion;
      result.conversion_text = value;
    } else if (arg == "--") {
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
    } else if (arg == "--file-header") {
      file_header = any_table = true;
    } else if (arg == "--optional-header") {
      optional_header = any_table = true;
    } else if (arg == "--directories") {
      directories = any_table = true;
    } else if (arg == "--delay-imports") {
      delay_imports = any_table = true;
    } else if (arg == "--json") {
      result.options.json = true;
    } else if (TakesValue(args, i, "--max-rows", value, missing)) {
      if (missing || !ParseCount(value, result.options.max_rows)) {
        result.error = "--max-rows needs a number of rows";
        return result;
      }
      max_rows_given = true;
    } else if (arg == "--version") {
      result.version = true;
    } else if (ParseBatchOption(args, i, result.batch, result.error)) {
      if (!result.error.empty()) return result;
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
    result.options.file_header = file_header;
    result.options.optional_header = optional_header;
    result.options.directories = directories;
    result.options.delay_imports = delay_imports;
  }
  if (result.help || result.version) return result;
  const bool any_input = !result.files.empty() || !result.batch.lists.empty();
  if (result.conversion != Conversion::kNone && (any_table || max_rows_given)) {
    result.error = "a conversion takes no table option and no --max-rows";
  } else if (result.conversion == Conversion::kStamp) {
    if (any_input) result.error = "--stamp takes no file";
  } else if (!any_input) {
    result.error = "no file given";
  }
  return result;
}

}  // namespace orv
