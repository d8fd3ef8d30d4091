// The registry of tables drives the dump: each entry's option chooses its table alone,
// whose key and title the output carries and whose words --help says; with no option,
// the entries marked as dumped by default.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dump/arguments.h"
#include "dump/dump.h"
#include "dump/usage.h"
#include "image/file_reader.h"
#include "listings/table_registry.h"
#include "tests/dump/json_value.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

std::string Dumped(const DumpOptions& options) {
  test::PeBuilder pe;
  pe.AddSection(".text", 0x200, 0x1000, 0x200, 0x200);
  MemoryReader reader(pe.Bytes());
  std::ostringstream out, err;
  EXPECT_EQ(DumpImage(reader, "a.dll", options, out, err), kDumpOk) << err.str();
  return out.str();
}

TEST(TableRegistry, EachOptionChoosesItsTableAloneUnderItsKeyAndTitle) {
  for (const TableEntry& table : Tables()) {
    const DumpArguments parsed = ParseDumpArguments({table.names.option, "a.dll"});
    ASSERT_EQ(parsed.error, "") << table.names.option;
    for (const TableEntry& other : Tables()) {
      EXPECT_EQ(parsed.options.tables.Has(other), &other == &table)
          << table.names.option << " " << other.names.option;
    }
    DumpOptions options = parsed.options;
    EXPECT_NE(Dumped(options).find("\n" + std::string(table.names.title) + ":\n"),
              std::string::npos)
        << table.names.title;
    options.json = true;
    test::JsonValue doc;
    ASSERT_TRUE(test::ParseJson(Dumped(options), doc));
    std::vector<std::string> keys;
    for (const auto& member : doc.members) keys.push_back(member.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"file", table.names.key, "notices", "truncated"}));
    EXPECT_EQ(TableOfKey(table.names.key), &table) << table.names.key;
  }
}

TEST(TableRegistry, WithNoTableOptionTheDefaultSet) {
  const DumpArguments parsed = ParseDumpArguments({"a.dll"});
  ASSERT_EQ(parsed.error, "");
  for (const TableEntry& table : Tables()) {
    EXPECT_EQ(parsed.options.tables.Has(table), table.by_default) << table.names.key;
  }
}

// --fingerprint asks for the fingerprint tables, none of which is in the default set, and
// goes with other table options.
TEST(TableRegistry, FingerprintChoosesTheFingerprintsAlone) {
  const DumpArguments parsed = ParseDumpArguments({"--fingerprint", "--sections", "a.dll"});
  ASSERT_EQ(parsed.error, "");
  size_t fingerprints = 0;
  for (const TableEntry& table : Tables()) {
    const bool section = std::string(table.names.key) == "sections";
    EXPECT_EQ(parsed.options.tables.Has(table), table.fingerprint || section) << table.names.key;
    EXPECT_FALSE(table.fingerprint && table.by_default) << table.names.key;
    EXPECT_EQ(TableSet::Fingerprints().Has(table), table.fingerprint) << table.names.key;
    if (table.fingerprint) ++fingerprints;
  }
  EXPECT_EQ(fingerprints, 8u);
}

// --help gives each table a line of its own, in the registry's order: its mark (* dumped
// by default, f a fingerprint), its option and its help, within 85 columns.
TEST(TableRegistry, TheUsageTextHasALinePerTable) {
  const std::string usage = DumpUsage();
  size_t at = 0;
  for (const TableEntry& table : Tables()) {
    const std::string start = std::string("\n") +
                              (table.by_default    ? "* "
                               : table.fingerprint ? "f "
                                                   : "  ") +
                              table.names.option + "  ";
    const size_t line = usage.find(start);
    ASSERT_NE(line, std::string::npos) << start;
    EXPECT_GT(line, at) << start;
    at = line;
    const size_t help = usage.find_first_not_of(' ', line + start.size());
    EXPECT_EQ(usage.substr(help, usage.find('\n', help) - help), table.help) << start;
  }
  for (size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 85u) << usage.substr(start, end - start);
  }
}

}  // namespace
}  // namespace orv
