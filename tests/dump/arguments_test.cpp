#include "dump/arguments.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

// The fields after `ok` are compared only when `ok` is true; a refused case just fills them in.
struct ArgumentCase {
  std::vector<std::string> args;
  bool ok;
  const char* tables;  // which of headers, sections, imports, exports: "HSIE" order
  bool json;
  uint64_t max_rows;
  // Indexes into `args`, not paths: {"--imports", "a", "--json", "b"} gives {1, 3}.
  std::vector<size_t> files;
};

// Labels a failure with its command line. The space after the last argument keeps an error text
// streamed behind it apart.
std::string Line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += a + " ";
  return line;
}

struct TableLetter {
  const char* key;
  char letter;
};

// The letters of the tables chosen among `tables`.
std::string Chosen(const DumpOptions& o, std::initializer_list<TableLetter> tables) {
  // Letters follow the order of `tables`, not that of the options, so --exports before --headers
  // still gives "HE".
  std::string t;
  for (const TableLetter& table : tables) {
    // The result of TableOfKey is dereferenced at once, so a key listed by a caller must be one
    // that it knows.
    if (o.tables.Has(*TableOfKey(table.key))) t += table.letter;
  }
  return t;
}

// Reports on these four tables alone: a run that chose only file_header gives an empty string
// here.
std::string Tables(const DumpOptions& o) {
  return Chosen(o, {{"headers", 'H'}, {"sections", 'S'}, {"imports", 'I'}, {"exports", 'E'}});
}

// Naming a table replaces the default set, while --json and --max-rows leave it whole.
TEST(DumpArguments, ParsesTablesFlagsAndFiles) {
  // After "--" everything is a file, so "--json" and "-" there are files 1 and 2. A row limit of 0
  // is accepted as a number, but "ten" and -1 are refused, and so is a line without a file.
  const ArgumentCase cases[] = {
      {{"a.dll"}, true, "HSIE", false, kDefaultMaxRows, {0}},
      {{"--imports", "a", "--json", "b"}, true, "I", true, kDefaultMaxRows, {1, 3}},
      {{"--exports", "--headers", "a"}, true, "HE", false, kDefaultMaxRows, {2}},
      {{"--max-rows", "5", "a"}, true, "HSIE", false, 5, {2}},
      {{"--max-rows=0", "a"}, true, "HSIE", false, 0, {1}},
      {{"--", "--json", "-"}, true, "HSIE", false, kDefaultMaxRows, {1, 2}},
      {{}, false, "", false, 0, {}},
      {{"--json"}, false, "", false, 0, {}},
      {{"--bogus", "a"}, false, "", false, 0, {}},
      {{"-x", "a"}, false, "", false, 0, {}},
      {{"a", "--max-rows"}, false, "", false, 0, {}},
      {{"--max-rows", "ten", "a"}, false, "", false, 0, {}},
      {{"--max-rows=-1", "a"}, false, "", false, 0, {}},
  };
  for (const ArgumentCase& c : cases) {
    const std::string line = Line(c.args);
    DumpArguments parsed = ParseDumpArguments(c.args);
    // The error text is streamed too, so a case refused by surprise shows its reason.
    EXPECT_EQ(parsed.error.empty(), c.ok) << line << parsed.error;
    if (!c.ok) continue;
    EXPECT_EQ(Tables(parsed.options), c.tables) << line;
    EXPECT_EQ(parsed.options.json, c.json) << line;
    EXPECT_EQ(parsed.options.max_rows, c.max_rows) << line;
    EXPECT_EQ(parsed.files, c.files) << line;
  }
  // Unlike --json alone, --help needs no file to be accepted.
  EXPECT_TRUE(ParseDumpArguments({"--help"}).help);
  EXPECT_TRUE(ParseDumpArguments({"--help"}).error.empty());
}

// The tables that came with the headers in full: on by default, and each option alone
// asks for its own table only.
TEST(DumpArguments, TheHeaderDirectoryAndDelayLoadTables) {
  // Kept apart from Tables so that a case can show one group empty while the other is not.
  auto later = [](const DumpOptions& o) {
    return Chosen(o, {{"file_header", 'F'},
                      {"optional_header", 'O'},
                      {"directories", 'D'},
                      {"delay_imports", 'L'}});
  };
  const struct {
    std::vector<std::string> args;
    const char* old_tables;
    const char* new_tables;
  } cases[] = {
      {{"a"}, "HSIE", "FODL"},
      {{"--file-header", "a"}, "", "F"},
      {{"--optional-header", "--json", "a"}, "", "O"},
      {{"--directories", "--imports", "a"}, "I", "D"},
      {{"--delay-imports", "a"}, "", "L"},
      {{"--headers", "--sections", "--imports", "--exports", "a"}, "HSIE", ""},
  };
  for (const auto& c : cases) {
    DumpArguments parsed = ParseDumpArguments(c.args);
    // ASSERT ends the whole test at the first refusal, as every case here must parse.
    ASSERT_EQ(parsed.error, "") << c.args[0];
    EXPECT_EQ(Tables(parsed.options), c.old_tables) << c.args[0];
    EXPECT_EQ(later(parsed.options), c.new_tables) << c.args[0];
  }
  // --directories counts as a table option, and those cannot be combined with a conversion.
  EXPECT_NE(ParseDumpArguments({"--directories", "--rva", "1", "a"}).error, "");
}

// The number of files depends on the conversion: an address takes one or more, a stamp none, and a
// resource exactly one. --json goes with a conversion, but --max-rows does not.
TEST(DumpArguments, AConversionRunTakesOneValueAndNoTableOption) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    Conversion conversion;
    // The value as given: for an address even "" or "--json" passes here, since its digits are not
    // checked at this stage. A resource path is checked, so "ICON/1" without its third part is
    // refused.
    const char* text;
    std::vector<size_t> files;
  };
  // The form with "=" fills one place and the separate form two, hence files {0, 2} around
  // "--rva=1050" but {2} after "--va" "10001050". Names must match in full: "--vax" is not --va.
  const Case cases[] = {
      {{"--va", "10001050", "a.dll"}, true, Conversion::kVa, "10001050", {2}},
      {{"a.dll", "--rva=1050", "b.dll"}, true, Conversion::kRva, "1050", {0, 2}},
      {{"--json", "--offset", "", "a"}, true, Conversion::kOffset, "", {3}},
      // The value is whatever follows, even when it looks like an option.
      {{"--va", "--json", "a"}, true, Conversion::kVa, "--json", {2}},
      {{"--stamp", "5f5e1000"}, true, Conversion::kStamp, "5f5e1000", {}},
      {{"--json", "--stamp=5F5E1000"}, true, Conversion::kStamp, "5F5E1000", {}},
      {{"--va", "1", "--rva", "2", "a"}, false, Conversion::kNone, "", {}},
      {{"a", "--offset"}, false, Conversion::kNone, "", {}},
      {{"--va", "1"}, false, Conversion::kNone, "", {}},
      {{"--stamp", "1", "a.dll"}, false, Conversion::kNone, "", {}},
      {{"--sections", "--va", "1", "a"}, false, Conversion::kNone, "", {}},
      {{"--rva", "1", "--max-rows", "5", "a"}, false, Conversion::kNone, "", {}},
      {{"--stamp", "1", "--headers"}, false, Conversion::kNone, "", {}},
      {{"--vax", "1", "a"}, false, Conversion::kNone, "", {}},
      // One resource of one file, streamed: no second file, list or walk.
      {{"--resource-data", "ICON/1/0409", "a"},
       true,
       Conversion::kResourceData,
       "ICON/1/0409",
       {2}},
      {{"--resource-data", "ICON/1/0409", "a", "b"}, false, Conversion::kNone, "", {}},
      {{"--resource-data", "ICON/1/0409", "-r", "a"}, false, Conversion::kNone, "", {}},
      {{"--resource-data", "ICON/1", "a"}, false, Conversion::kNone, "", {}},
      {{"--resource-data", "ICON/1/0409", "--resources", "a"}, false, Conversion::kNone, "", {}},
  };
  for (const Case& c : cases) {
    const std::string line = Line(c.args);
    DumpArguments parsed = ParseDumpArguments(c.args);
    EXPECT_EQ(parsed.error.empty(), c.ok) << line << parsed.error;
    if (!c.ok) continue;
    EXPECT_EQ(parsed.conversion, c.conversion) << line;
    EXPECT_EQ(parsed.conversion_text, c.text) << line;
    EXPECT_EQ(parsed.files, c.files) << line;
  }
}

// The rule of the strings table goes with --strings: a minimum length of 1 to 1024, and
// the Unicode forms.
TEST(DumpArguments, TheStringsRule) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    uint32_t min_length;
    bool unicode;
  };
  const Case cases[] = {
      {{"--strings", "a"}, true, 4, false},
      {{"--strings", "--min-length", "8", "a"}, true, 8, false},
      {{"--min-length=1", "--strings", "--strings-unicode", "a"}, true, 1, true},
      {{"--strings", "--min-length", "1024", "a"}, true, 1024, false},
      {{"--strings", "--min-length", "0", "a"}, false, 0, false},
      {{"--strings", "--min-length", "1025", "a"}, false, 0, false},
      {{"--strings", "--min-length", "a"}, false, 0, false},
      {{"--strings", "a", "--min-length"}, false, 0, false},
      {{"--min-length", "8", "a"}, false, 0, false},
      {{"--sections", "--strings-unicode", "a"}, false, 0, false},
  };
  for (const Case& c : cases) {
    const DumpArguments parsed = ParseDumpArguments(c.args);
    EXPECT_EQ(parsed.error.empty(), c.ok) << Line(c.args) << parsed.error;
    if (!c.ok) continue;
    const StringRule& rule = parsed.options.listing.strings;
    EXPECT_EQ(rule.min_length, c.min_length) << Line(c.args);
    EXPECT_EQ(rule.utf16_unicode, c.unicode) << Line(c.args);
    EXPECT_EQ(rule.utf8, c.unicode) << Line(c.args);
  }
}

// Where the files come from and how many workers: lists keep their place among the
// files, and a worker count outside 1 to 1024 is a usage error.
TEST(DumpArguments, BatchOptions) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* flags;  // r: recursive, p: --pe-only, 0: NUL-separated
    // 0 stands for no count given, which is why "-j 0" can be refused without ambiguity.
    size_t jobs;
    std::vector<size_t> files;
    // Position of the option itself, not of its value, and the list's path. In
    // {"--files-from=list", "a", "--files-from", "-", "b"} the lists sit at 0 and 2 and the files
    // at 1 and 4, so sorting by position restores the order typed.
    std::vector<std::pair<size_t, std::string>> lists;
  };
  // A list counts as an input, so --files-from needs no file beside it, whereas "-r" or
  // "--pe-only" alone is refused. In {"-j", "a"} the "a" is taken as the count and fails as a
  // number.
  const Case cases[] = {
      {{"-r", "dir"}, true, "r", 0, {1}, {}},
      {{"--recursive", "--pe-only", "a"}, true, "rp", 0, {2}, {}},
      {{"--files-from", "-"}, true, "", 0, {}, {{0, "-"}}},
      {{"--files-from=list", "a", "--files-from", "-", "b"},
       true,
       "",
       0,
       {1, 4},
       {{0, "list"}, {2, "-"}}},
      {{"-0", "--json", "--files-from", "-"}, true, "0", 0, {}, {{2, "-"}}},
      {{"--null", "--files-from=x"}, true, "0", 0, {}, {{1, "x"}}},
      {{"-j", "4", "a"}, true, "", 4, {2}, {}},
      {{"-j1", "a"}, true, "", 1, {1}, {}},
      {{"--jobs=1024", "a"}, true, "", 1024, {1}, {}},
      {{"a", "--jobs", "16"}, true, "", 16, {0}, {}},
      {{"--", "-r", "-j"}, true, "", 0, {1, 2}, {}},
      {{"-j", "0", "a"}, false, "", 0, {}, {}},
      {{"-j", "1025", "a"}, false, "", 0, {}, {}},
      {{"-j", "a"}, false, "", 0, {}, {}},
      {{"-jx", "a"}, false, "", 0, {}, {}},
      {{"-j", "-1", "a"}, false, "", 0, {}, {}},
      {{"a", "-j"}, false, "", 0, {}, {}},
      {{"--jobs=", "a"}, false, "", 0, {}, {}},
      {{"--files-from"}, false, "", 0, {}, {}},
      {{"--files-from=", "a"}, false, "", 0, {}, {}},
      {{"-r"}, false, "", 0, {}, {}},
      {{"--pe-only", "-j", "2"}, false, "", 0, {}, {}},
      {{"--stamp", "1", "--files-from", "-"}, false, "", 0, {}, {}},
      {{"-R", "a"}, false, "", 0, {}, {}},
  };
  for (const Case& c : cases) {
    const std::string line = Line(c.args);
    DumpArguments parsed = ParseDumpArguments(c.args);
    EXPECT_EQ(parsed.error.empty(), c.ok) << line << parsed.error;
    if (!c.ok) continue;
    // Built in the fixed order r, p, 0, which the expected strings must follow.
    std::string flags;
    if (parsed.batch.recursive) flags += 'r';
    if (parsed.batch.pe_only) flags += 'p';
    if (parsed.batch.null_separated) flags += '0';
    EXPECT_EQ(flags, c.flags) << line;
    EXPECT_EQ(parsed.batch.jobs, c.jobs) << line;
    EXPECT_EQ(parsed.files, c.files) << line;
    // Copied into pairs, which compare with the expected vector by ==.
    std::vector<std::pair<size_t, std::string>> lists;
    for (const BatchArguments::List& list : parsed.batch.lists)
      lists.emplace_back(list.position, list.path);
    EXPECT_EQ(lists, c.lists) << line;
  }
  const DumpArguments version = ParseDumpArguments({"--version"});
  EXPECT_TRUE(version.version);
  EXPECT_TRUE(version.error.empty()) << version.error;
}

// --process names a process and a module instead of files; --save-image goes with it, and
// without a table option asks for no table.
TEST(DumpArguments, ProcessOptions) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    uint32_t process_id;
    const char* module;
    const char* save;
    const char* tables;  // "HSIE" of the default set or the options
  };
  const Case cases[] = {
      {{"--process", "1234"}, true, 1234, "", "", "HSIE"},
      {{"--process=1234:C:\\w\\a.dll", "--sections"}, true, 1234, "C:\\w\\a.dll", "", "S"},
      {{"--process", "7:a.dll", "--save-image", "out.exe"}, true, 7, "a.dll", "out.exe", ""},
      {{"--save-image=out.exe", "--process", "7", "--imports"}, true, 7, "", "out.exe", "I"},
      {{"--process", "4294967295"}, true, 4294967295u, "", "", "HSIE"},
      {{"--process", "4294967296"}, false, 0, "", "", ""},
      {{"--process", "x"}, false, 0, "", "", ""},
      {{"--process", "7:"}, false, 0, "", "", ""},
      {{"--process"}, false, 0, "", "", ""},
      {{"--process", "7", "a.dll"}, false, 0, "", "", ""},
      {{"--process", "7", "--rva", "10"}, false, 0, "", "", ""},
      {{"--process", "7", "-r"}, false, 0, "", "", ""},
      {{"--save-image", "out.exe", "a.dll"}, false, 0, "", "", ""},
      {{"--process", "7", "--save-image"}, false, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    const std::string line = Line(c.args);
    const DumpArguments parsed = ParseDumpArguments(c.args);
    EXPECT_EQ(parsed.error.empty(), c.ok) << line << parsed.error;
    if (!c.ok) continue;
    EXPECT_TRUE(parsed.process) << line;
    EXPECT_EQ(parsed.process_choice.process_id, c.process_id) << line;
    EXPECT_EQ(parsed.process_choice.module, c.module) << line;
    EXPECT_EQ(parsed.save_image, c.save) << line;
    EXPECT_EQ(Tables(parsed.options), c.tables) << line;
  }
}

}  // namespace
}  // namespace orv
