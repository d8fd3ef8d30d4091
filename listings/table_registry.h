// Every table that Orvaldin lists, one entry each, in the dump's order: the facts that its
// listing's header exports (listings/table_facts.h), the names the dump derives from them,
// and the registry's policy: its line in --help, whether the dump lists it by default or
// among the fingerprints, and the caption of its window. The dump's command line, usage
// text, writers and default set read the entries, and so does the windows' generic table
// window: a table of plain rows is its listing and its line in the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "listings/table_facts.h"

namespace orv {

// The room for a table's option ("--" and its name) and key, with the terminating zero.
inline constexpr size_t kTableNameSize = 32;

// The dump's names of a table, each derived from its one name: its option, its JSON key,
// and its heading in the text (the name itself).
struct TableNames {
  char option[kTableNameSize];  // "--file-header"
  char key[kTableNameSize];     // "file_header"
  const char* title;            // "file header"
};

struct TableWindow {
  // As TableFacts::directory.
  int directory = kNoDirectory;
  // The caption of the generic table window, which shows the rows of a table that has
  // no window of its own; null for a table that has one, or none.
  const char16_t* title = nullptr;
};

// When the dump lists a table.
enum class TableUse {
  kDefault,      // when no table option is given, and with its own option
  kOnRequest,    // with its own option only
  kFingerprint,  // with its own option or --fingerprint
};

struct TableEntry {
  TableNames names;
  // What the table holds, for its line in --help ("the section table").
  const char* help;
  bool by_default;  // dumped when no table option is given
  TableShape shape;
  TableColumns columns;
  TableListing listing;
  TableWindow window;
  // One of the fingerprints, which --fingerprint and the fingerprint window show.
  bool fingerprint;
};

// The entries in the order in which the dump writes them.
struct TableRange {
  const TableEntry* first;
  const TableEntry* last;
  const TableEntry* begin() const { return first; }
  const TableEntry* end() const { return last; }
};
TableRange Tables();

// The entry with that JSON key, that option, or that data directory entry; null for none.
const TableEntry* TableOfKey(std::string_view key);
const TableEntry* TableOfOption(std::string_view option);
const TableEntry* TableOfDirectory(int directory);

// A choice of tables, as the dump's options make it.
class TableSet {
 public:
  // The tables dumped by default.
  static TableSet Default();
  // The fingerprints, which --fingerprint asks for.
  static TableSet Fingerprints();
  bool Has(const TableEntry& table) const;
  void Add(const TableEntry& table);
  bool Empty() const { return bits_ == 0; }

 private:
  static uint64_t Bit(const TableEntry& table);
  uint64_t bits_ = 0;
};

}  // namespace orv
