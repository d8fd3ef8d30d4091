// The registry of tables drives the dump: each entry's option chooses its table alone,
// whose key and title the output carries and whose words --help says; with no option,
// the entries marked as dumped by default.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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

// The words of `text` joined by single spaces, wherever its lines broke.
std::string Words(const std::string& text) {
  std::istringstream in(text);
  std::string word, words;
  while (in >> word) words += (words.empty() ? "" : " ") + word;
  return words;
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

// The synopsis names every option in the registry's order; the sentences hold every
// entry's words.
TEST(TableRegistry, TheUsageTextSaysEveryEntry) {
  const std::string usage = DumpUsage();
  const std::string words = Words(usage);
  size_t at = 0;
  for (const TableEntry& table : Tables()) {
    const size_t option = usage.find("[" + std::string(table.names.option) + "]");
    ASSERT_NE(option, std::string::npos) << table.names.option;
    EXPECT_GT(option, at) << table.names.option;
    at = option;
    EXPECT_NE(words.find(Words(table.help.tables)), std::string::npos) << table.names.key;
    EXPECT_NE(words.find(Words(table.help.json)), std::string::npos) << table.names.key;
  }
  for (size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 85u) << usage.substr(start, end - start);
  }
}

// The option, the JSON key and the text title are one name in three spellings, so they
// cannot drift apart.
TEST(TableRegistry, EachTableHasOneNameInThreeSpellings) {
  std::set<std::string> keys;
  for (const TableEntry& table : Tables()) {
    std::string option = std::string("--") + table.names.key;
    std::replace(option.begin(), option.end(), '_', '-');
    std::string title = table.names.key;
    std::replace(title.begin(), title.end(), '_', ' ');
    EXPECT_EQ(table.names.option, option);
    EXPECT_EQ(table.names.title, title);
    EXPECT_TRUE(keys.insert(table.names.key).second) << table.names.key;
    EXPECT_EQ(TableOfKey(table.names.key), &table);
    EXPECT_EQ(TableOfOption(table.names.option), &table);
  }
}

}  // namespace
}  // namespace orv
