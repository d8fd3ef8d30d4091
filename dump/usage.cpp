#include "usage.h"

#include <string_view>
#include <vector>

#include "listings/table_registry.h"

namespace orv {

namespace {

// The synopsis keeps to a terminal's 80 columns, the sentences to 85.
constexpr size_t kSynopsisWidth = 80;
constexpr size_t kTextWidth = 85;
constexpr char kCommand[] = "usage: orvaldin-dump";

constexpr char kOtherForms[] =
    "       orvaldin-dump (--va X | --rva X | --offset X) [--json] FILE...\n"
    "       orvaldin-dump --stamp X [--json]\n"
    "       orvaldin-dump --version\n";
constexpr char kTablesStart[] = "Prints the tables of each FILE:";
constexpr char kJsonStart[] = "--json writes one object per file and line. Its keys: file;";
constexpr char kJsonEnd[] =
    "section_headers_past_end (only when NumberOfSections counts headers past the end of the "
    "file: how many); notices; truncated.";
constexpr char kRest[] =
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
    "--resource-data TYPE/NAME/LANG: the bytes of that resource of the one FILE, as the\n"
    "  resource table names it (GROUP_ICON/1/0409, RCDATA/300/0000): a GROUP_ICON as an\n"
    "  .ico file, a GROUP_CURSOR as a .cur file, anything else as the file holds it.\n"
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
    "-j, --jobs N: N files at once, at most 64 (default: one per processor); the\n"
    "  output is in the order of the files and the same for every N.\n"
    "A file that cannot be opened is named on stderr with the reason; with --json it\n"
    "  also gets a line {\"file\":\"a.dll\",\"error\":\"No such file or directory\"}.\n"
    "Exit status: 0 ok, 1 usage or a file or folder that cannot be opened or read, 2\n"
    "not a PE file, 3 truncated: stopped at --max-rows or with export names not searched\n"
    "for, 4 a conversion value that is not hexadecimal; the highest of all files. These\n"
    "end the run at once: 5 the output cannot be written (\"orvaldin-dump: write error:\n"
    "REASON\", nothing for a closed pipe), 6 out of memory, 7 an internal error.\n";

// Adds the words of `text`, split at its spaces; a line break in it is a word "\n".
void AddWords(std::string_view text, std::vector<std::string>& words) {
  while (!text.empty()) {
    const size_t end = text.find_first_of(" \n");
    if (end != 0) words.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    if (text[end] == '\n') words.emplace_back("\n");
    text.remove_prefix(end + 1);
  }
}

// The words in lines of at most `width` characters (a longer word alone on its line), each
// line after the first indented by `indent` spaces; a word "\n" ends its line.
std::string Wrap(const std::vector<std::string>& words, size_t width, size_t indent) {
  std::string text;
  std::string line;
  for (const std::string& word : words) {
    const bool fits = line.empty() || line.size() + 1 + word.size() <= width;
    if (word == "\n" || !fits) {
      text += line + '\n';
      line.clear();
    }
    if (word == "\n") continue;
    if (line.empty()) {
      if (!text.empty()) line.assign(indent, ' ');
    } else {
      line += ' ';
    }
    line += word;
  }
  return text + line + '\n';
}

// "eight", for the count of the tables dumped by default.
std::string CountWord(size_t count) {
  static const char* const kUnits[] = {"no",      "one",     "two",       "three",    "four",
                                       "five",    "six",     "seven",     "eight",    "nine",
                                       "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                       "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static const char* const kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                                      "fifty", "sixty", "seventy", "eighty", "ninety"};
  if (count < 20) return kUnits[count];
  if (count >= 100) return std::to_string(count);
  std::string word = kTens[count / 10];
  if (count % 10 != 0) word += std::string("-") + kUnits[count % 10];
  return word;
}

std::string MakeUsage() {
  std::vector<std::string> synopsis = {kCommand};
  std::vector<std::string> tables;
  std::vector<std::string> json;
  AddWords(kTablesStart, tables);
  AddWords(kJsonStart, json);
  size_t by_default = 0, fingerprints = 0;
  std::string first_fingerprint, last_fingerprint;
  for (const TableEntry& table : Tables()) {
    if (table.fingerprint) {
      if (fingerprints++ == 0) first_fingerprint = table.names.option;
      last_fingerprint = table.names.option;
    }
    synopsis.push_back(std::string("[") + table.names.option + "]");
    AddWords(table.help.tables, tables);
    AddWords(table.help.json, json);
    if (table.by_default) ++by_default;
  }
  for (const char* word : {"[--fingerprint]", "[--json]", "[--max-rows N]", "FILE..."}) {
    synopsis.emplace_back(word);
  }
  AddWords("Without a table option, all " + CountWord(by_default) + ".", tables);
  AddWords("--fingerprint asks for the " + CountWord(fingerprints) + " fingerprints, " +
               first_fingerprint + " to " + last_fingerprint + ".",
           tables);
  AddWords(kJsonEnd, json);
  // The synopsis's lines go on under its first option.
  return Wrap(synopsis, kSynopsisWidth, sizeof kCommand) + kOtherForms +
         Wrap(tables, kTextWidth, 0) + Wrap(json, kTextWidth, 0) + kRest;
}

}  // namespace

const std::string& DumpUsage() {
  static const std::string usage = MakeUsage();
  return usage;
}

}  // namespace orv
