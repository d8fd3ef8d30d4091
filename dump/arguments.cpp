#include "arguments.h"

#include <string_view>

#include "listings/strings/string_scan.h"
#include "listings/table_registry.h"

namespace orv {

// At most 19 digits are taken, leading zeros included: 9999999999999999999 still fits in 64 bits,
// so the sum cannot overflow. A bad character returns false with the digits before it already in
// `value`, so the result must be checked first.
bool ParseCount(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
  }
  return true;
}

namespace {

// For an option that takes a value, as "--name=value" or as "--name value": whether
// args[i] is that option, with the value in `value` (`missing` set when there is none).
bool TakesValue(const std::vector<std::string>& args, size_t& i, std::string_view name,
                std::string_view& value, bool& missing) {
  std::string_view arg = args[i];
  if (arg.substr(0, name.size()) != name) return false;
  if (arg.size() == name.size()) {
    missing = i + 1 >= args.size();
    // The next argument is the value even when it starts with a dash.
    if (!missing) value = args[++i];
    return true;
  }
  // A longer name that only starts the same, such as --stamps against --stamp, is no match.
  // "--name=" does match, with an empty value that is not `missing`.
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
    {"--resource-data", Conversion::kResourceData},
    {"--hex", Conversion::kHex},
    {"--hex-rva", Conversion::kHexRva},
    {"--hex-va", Conversion::kHexVa},
};

// The options of a batch: where the files come from, and how many workers. Returns
// whether args[i] is one of them; sets `error` when its value is wrong.
constexpr uint64_t kMaxJobs = 1024;

bool ParseBatchOption(const std::vector<std::string>& args, size_t& i, BatchArguments& batch,
                      std::string& error) {
  // Kept before TakesValue can move i: with --files-from at index 3 and its value at 4, the list
  // is recorded at 3.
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
      // -j4 gives "4"; -j=4 gives "=4", which ParseCount refuses.
      value = arg.substr(2);
    } else if (arg == "-j") {
      missing = i + 1 >= args.size();
      if (!missing) value = args[++i];
    }
    uint64_t jobs = 0;
    // Zero is refused because BatchArguments keeps 0 for one worker per processor.
    if (missing || !ParseCount(value, jobs) || jobs < 1 || jobs > kMaxJobs) {
      error = "-j needs a number of workers from 1 to " + std::to_string(kMaxJobs);
    } else {
      batch.jobs = static_cast<size_t>(jobs);
    }
  } else {
    return false;
  }
  // Also true when `error` was set: the option was recognised, and the caller looks at `error`
  // next.
  return true;
}

// PID[:MODULE]: a decimal identifier, and after the first colon a module's name or path.
bool ParseProcessChoice(std::string_view text, ProcessChoice& choice) {
  const size_t colon = text.find(':');
  uint64_t id = 0;
  if (!ParseCount(text.substr(0, colon), id) || id > UINT32_MAX) return false;
  choice.process_id = static_cast<uint32_t>(id);
  if (colon != std::string_view::npos) {
    choice.module = std::string(text.substr(colon + 1));
    if (choice.module.empty()) return false;
  }
  return true;
}

// The options of a process's module; returns whether args[i] is one, with `error` set
// when its value is wrong.
bool ParseProcessOption(const std::vector<std::string>& args, size_t& i, DumpArguments& result) {
  std::string_view value;
  bool missing = false;
  if (TakesValue(args, i, "--process", value, missing)) {
    if (missing || !ParseProcessChoice(value, result.process_choice))
      result.error = "--process needs PID or PID:MODULE";
    result.process = true;
  } else if (TakesValue(args, i, "--save-image", value, missing)) {
    if (missing || value.empty()) result.error = "--save-image needs a FILE";
    result.save_image = std::string(value);
  } else {
    return false;
  }
  return true;
}

}  // namespace

DumpArguments ParseDumpArguments(const std::vector<std::string>& args) {
  DumpArguments result;
  TableSet tables;
  bool max_rows_given = false;
  bool string_rule_given = false;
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
      const bool resource = conversion->conversion == Conversion::kResourceData;
      if (missing) {
        result.error = std::string(conversion->name) +
                       (resource ? " needs TYPE/NAME/LANG" : " needs a hexadecimal value");
        return result;
      }
      if (result.conversion != Conversion::kNone) {
        result.error =
            "only one of --va, --rva, --offset, --stamp, --resource-data, --hex, --hex-rva and "
            "--hex-va";
        return result;
      }
      if (resource) {
        const std::optional<ResourceChoice> choice = ParseResourceChoice(value);
        if (!choice) {
          result.error = "--resource-data needs TYPE/NAME/LANG";
          return result;
        }
        result.resource = *choice;
      }
      result.conversion = conversion->conversion;
      result.conversion_text = value;
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      result.help = true;
    } else if (const TableEntry* table = TableOfOption(arg)) {
      tables.Add(*table);
    } else if (arg == "--fingerprint") {
      for (const TableEntry& fingerprint : Tables()) {
        if (fingerprint.fingerprint) tables.Add(fingerprint);
      }
    } else if (arg == "--json") {
      result.options.json = true;
    } else if (TakesValue(args, i, "--min-length", value, missing)) {
      uint64_t length = 0;
      if (missing || !ParseCount(value, length) || length < 1 || length > kLongestMinLength) {
        result.error = "--min-length needs a number of characters from 1 to " +
                       std::to_string(kLongestMinLength);
        return result;
      }
      result.options.listing.strings.min_length = static_cast<uint32_t>(length);
      string_rule_given = true;
    } else if (arg == "--strings-unicode") {
      result.options.listing.strings.utf16_unicode = true;
      result.options.listing.strings.utf8 = true;
      string_rule_given = true;
    } else if (TakesValue(args, i, "--max-rows", value, missing)) {
      if (missing || !ParseCount(value, result.options.max_rows)) {
        result.error = "--max-rows needs a number of rows";
        return result;
      }
      max_rows_given = true;
    } else if (arg == "--version") {
      result.version = true;
    } else if (ParseBatchOption(args, i, result.batch, result.error) ||
               ParseProcessOption(args, i, result)) {
      if (!result.error.empty()) return result;
    } else {
      result.error = "unknown option " + std::string(arg);
      return result;
    }
  }
  const bool any_table = !tables.Empty();
  if (any_table) result.options.tables = tables;
  // Saving the image is the whole run unless tables are asked for too.
  if (!any_table && !result.save_image.empty()) result.options.tables = TableSet();
  if (result.help || result.version) return result;
  const bool any_input = !result.files.empty() || !result.batch.lists.empty();
  const TableEntry* strings = TableOfKey("strings");
  if (string_rule_given && (strings == nullptr || !result.options.tables.Has(*strings))) {
    result.error = "--min-length and --strings-unicode go with --strings";
  } else if (result.process) {
    if (any_input || result.batch.recursive || result.conversion != Conversion::kNone)
      result.error = "--process takes no FILE, list or conversion";
  } else if (!result.save_image.empty()) {
    result.error = "--save-image needs --process";
  } else if (result.conversion != Conversion::kNone && (any_table || max_rows_given)) {
    result.error = "a conversion takes no table option and no --max-rows";
  } else if (result.conversion == Conversion::kStamp) {
    if (any_input) result.error = "--stamp takes no file";
  } else if (result.conversion == Conversion::kResourceData) {
    // Its bytes go straight out: one file, never held whole for a worker's turn.
    if (result.files.size() != 1 || !result.batch.lists.empty() || result.batch.recursive)
      result.error = "--resource-data takes one FILE";
  } else if (!any_input) {
    result.error = "no file given";
  }
  return result;
}

}  // namespace orv
