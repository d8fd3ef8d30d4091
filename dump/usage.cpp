#include "usage.h"

#include <string_view>
#include <vector>

#include "listings/table_registry.h"

namespace orv {

namespace {

// The synopsis keeps to a terminal's 80 columns, the sentences to 85.
constexpr size_t kSynopsisWidth = 80;
constexpr size_t kTextWidth = 85;
// Goes to Wrap as one word, inner space included. Its sizeof also serves as the synopsis's indent:
// 20 characters and the closing NUL make 21, the column after the command and one space.
constexpr char kCommand[] = "usage: orvaldin-dump";

constexpr char kOtherForms[] =
    "       orvaldin-dump (--va X | --rva X | --offset X) [--json] FILE...\n"
    "       orvaldin-dump (--hex | --hex-rva | --hex-va) X[:LENGTH] [--json] FILE...\n"
    "       orvaldin-dump --stamp X [--json]\n"
    "       orvaldin-dump --process PID[:MODULE] [TABLE...] [--json]\n"
    "                     [--save-image FILE]\n"
    "       orvaldin-dump --version\n";
// The tables, one line each: a new table adds its line and moves no other.
constexpr char kTablesStart[] =
    "Prints these tables of each FILE, in this order: those whose options are given, and\n"
    "without a table option those marked *; --fingerprint adds those marked f.\n";
// Where a table's help starts: after its mark and its option with a gap, for every option
// but a much longer one, which then pushes its own help only.
constexpr size_t kHelpColumn = 23;
constexpr char kJson[] =
    "--json writes one object per file and line. Its keys: file; each table's key, its "
    "option's name with _ for -; section_headers_past_end (only when NumberOfSections counts "
    "headers past the end of the file: how many); notices; truncated. A table is an array "
    "of rows, each an array of cells, but for headers (an object of the summary's fields, "
    "null when a signature check fails), imports and delay_imports "
    "([{\"row\":[...],\"thunks\":[rows]}]) and exports ({\"fields\":{...},\"rows\":[rows]}, "
    "null without an export directory; a row's fifth cell is a forwarder's target, else "
    "null).";
constexpr char kRest[] =
    "A PE32+ (64-bit) image is read at its own layout: its ImageBase, its thunk values\n"
    "and its VAs have 16 digits, every other value as in PE32, and BaseOfData, which it\n"
    "lacks, is empty (null in JSON).\n"
    "--max-rows N stops a file's dump after N table rows (default 1000000); it stops\n"
    "  too once its output passes 16 times the file's size and 64 MiB.\n"
    "--min-length N: the strings of --strings have at least N characters (1 to 1024,\n"
    "  default 4). Its ASCII and UTF-16LE strings are those of strings -a -n N and of\n"
    "  strings -a -n N -e l, in one table in file order.\n"
    "--strings-unicode: --strings also finds UTF-16LE (\"UTF-16LE (Unicode)\") and UTF-8\n"
    "  strings of printable characters beyond ASCII that keep to one writing system;\n"
    "  the strings that lie within one of them are left out.\n"
    "--va, --rva, --offset X: the VA, RVA, file offset and location of address X in each\n"
    "  FILE, as the address calculator gives them, with the image base of the FILE's\n"
    "  header (0 when its checks fail). X is 1 to 8 hexadecimal digits, either case,\n"
    "  with or without 0x; a VA may have 16 for a PE32+ image (whose RVA must fit in\n"
    "  32 bits), and is refused for a PE32 image. Each failed translation writes\n"
    "  \"地址超出范围了:-)\" to stderr and counts in the notices.\n"
    "--stamp X: the UTC date and time of time stamp X, read as the addresses are.\n"
    "--resource-data TYPE/NAME/LANG: the bytes of that resource of the one FILE, as the\n"
    "  resource table names it (GROUP_ICON/1/0409, RCDATA/300/0000): a GROUP_ICON as an\n"
    "  .ico file, a GROUP_CURSOR as a .cur file, anything else as the file holds it; an\n"
    "  .ico or .cur that cannot be made is refused with its reason, and nothing written.\n"
    "--hex X[:LENGTH]: LENGTH bytes (256 by default) of each FILE from offset X, in the\n"
    "  lines of xxd -g 1; --hex-rva and --hex-va translate X first, as --rva and --va do,\n"
    "  and say on stderr where it led and which structure of --layout holds the first\n"
    "  byte. X has up to 16 digits (an RVA 8); LENGTH is decimal, or hexadecimal after\n"
    "  0x. Fewer bytes than LENGTH (past the end of the file, or at an address that no\n"
    "  section holds) are said on stderr, with status 3.\n"
    "--process PID[:MODULE]: instead of FILEs, a module of the running process PID as\n"
    "  it lies in memory, at its base: the main module, or the one whose file name or\n"
    "  path is MODULE. Every table reads it; --compare-file compares it with its file.\n"
    "  A page that cannot be read reads as zeros, and the pages are named on stderr\n"
    "  (status 3). The Windows builds alone read processes: the 32-bit one 32-bit\n"
    "  processes, the 64-bit one 64-bit ones and the 32-bit modules of 32-bit ones.\n"
    "--save-image FILE: with --process, the module's memory as an image file (each\n"
    "  section's raw data at its VirtualAddress, ImageBase its base, the checksum\n"
    "  computed afresh), written whole or not at all; with no table option, no table.\n"
    "A conversion prints only the conversion, so it takes no table option or --max-rows.\n"
    "JSON forms: {\"file\":\"a.dll\",\"va\":\"10001050\",\"rva\":\"00001050\",\n"
    "  \"offset\":\"00000450\",\"location\":\".text\",\"notices\":0},\n"
    "  {\"stamp\":\"5F5E1000\",\"date\":\"2020-09-13\",\"time\":\"12:26:40\"} and\n"
    "  {\"file\":\"a.dll\",\"va\":\"10001000\",\"rva\":\"00001000\",\"offset\":\"00000400\",\n"
    "  \"structure\":\"区段 .text\",\"bytes\":\"558bec\",\"length\":3,\"truncated\":false,\n"
    "  \"notices\":0} (va and rva for --hex-rva and --hex-va only).\n"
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
    "not a PE file, 3 truncated: stopped at --max-rows or the output bound, with export\n"
    "names not searched for or resource data past its budget, a --resource-data refused,\n"
    "or fewer bytes than --hex asked for, 4 a conversion value that is not hexadecimal;\n"
    "the highest of all files. These end the run at once: 5 the output cannot be written\n"
    "(\"orvaldin-dump: write error: REASON\", nothing for a closed pipe), 6 out of memory,\n"
    "7 an internal error.\n";

// Adds the words of `text`, split at its spaces; a line break in it is a word "\n".
void AddWords(std::string_view text, std::vector<std::string>& words) {
  while (!text.empty()) {
    const size_t end = text.find_first_of(" \n");
    // A separator at the very start, as after a double space, would give an empty word. Without a
    // separator, substr takes all the rest.
    if (end != 0) words.emplace_back(text.substr(0, end));
    // Has to come before the lines below: npos is no index into the text, and npos + 1 wraps to 0,
    // which would remove nothing and loop forever.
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
    // The 1 is the joining space: at width 80, a line of 70 takes a word of 9 but not one of 10.
    // An empty line takes a word of any length.
    const bool fits = line.empty() || line.size() + 1 + word.size() <= width;
    if (word == "\n" || !fits) {
      text += line + '\n';
      line.clear();
    }
    if (word == "\n") continue;
    if (line.empty()) {
      // `text` is empty only until the first line is flushed, which is how that line goes without
      // the indent.
      if (!text.empty()) line.assign(indent, ' ');
    } else {
      line += ' ';
    }
    line += word;
  }
  // The loop flushes a line only when another word follows, so the last one is added here. An
  // empty list gives a single line break.
  return text + line + '\n';
}

// A table's line: its mark, its option and what it holds.
std::string TableLine(const TableEntry& table) {
  std::string line = table.by_default ? "* " : table.fingerprint ? "f " : "  ";
  line += table.names.option;
  line.append(line.size() + 2 <= kHelpColumn ? kHelpColumn - line.size() : 2, ' ');
  return line + table.help + '\n';
}

std::string MakeUsage() {
  std::vector<std::string> synopsis;
  for (const char* word : {kCommand, "[TABLE...]", "[--fingerprint]", "[--json]", "[--max-rows N]",
                           "[--min-length N]", "[--strings-unicode]", "FILE..."}) {
    synopsis.emplace_back(word);
  }
  std::string tables = kTablesStart;
  for (const TableEntry& table : Tables()) tables += TableLine(table);
  std::vector<std::string> json;
  AddWords(kJson, json);
  // The synopsis's lines go on under its first option.
  return Wrap(synopsis, kSynopsisWidth, sizeof kCommand) + kOtherForms + tables +
         Wrap(json, kTextWidth, 0) + kRest;
}

}  // namespace

const std::string& DumpUsage() {
  // Built at the first call, when the registry is first asked, and once even if threads call
  // together. The reference stays valid until the program's static objects are destroyed.
  static const std::string usage = MakeUsage();
  return usage;
}

}  // namespace orv
