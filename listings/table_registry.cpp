#include "listings/table_registry.h"

#include <iterator>

#include "listings/delay_import_listing.h"
#include "listings/directories/bound_import_listing.h"
#include "listings/directories/certificate_listing.h"
#include "listings/directories/clr_listing.h"
#include "listings/directories/debug_listing.h"
#include "listings/directories/exception_listing.h"
#include "listings/directories/load_config_listing.h"
#include "listings/directories/relocation_listing.h"
#include "listings/directories/signature_listing.h"
#include "listings/directories/tls_listing.h"
#include "listings/export_listing.h"
#include "listings/file_map/file_map_listing.h"
#include "listings/fingerprints/anomaly_listing.h"
#include "listings/fingerprints/authenticode_listing.h"
#include "listings/fingerprints/checksum_listing.h"
#include "listings/fingerprints/entropy_listing.h"
#include "listings/fingerprints/file_hash_listing.h"
#include "listings/fingerprints/imphash_listing.h"
#include "listings/fingerprints/overlay_listing.h"
#include "listings/fingerprints/rich_header_listing.h"
#include "listings/header_listing.h"
#include "listings/import_listing.h"
#include "listings/memory/file_comparison_listing.h"
#include "listings/resources/icon_group_listing.h"
#include "listings/resources/manifest_listing.h"
#include "listings/resources/resource_listing.h"
#include "listings/resources/string_table_listing.h"
#include "listings/resources/version_listing.h"
#include "listings/section_listing.h"
#include "listings/strings/strings_listing.h"
#include "listings/summary_notes.h"
#include "listings/symbol_listing.h"

namespace orv {

namespace {

// A table's names from its one name: "file header" gives --file-header and file_header.
// A name too long for them does not compile, as the registry is a constant.
constexpr TableNames NamesOf(const char* name) {
  TableNames names{};
  names.option[0] = '-';
  names.option[1] = '-';
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    names.option[i + 2] = name[i] == ' ' ? '-' : name[i];
    names.key[i] = name[i] == ' ' ? '_' : name[i];
  }
  // Written, though zero already, so that a name without room for its zero fails too.
  names.option[i + 2] = '\0';
  names.key[i] = '\0';
  names.title = name;
  return names;
}

constexpr TableUse kDefault = TableUse::kDefault;
constexpr TableUse kOnRequest = TableUse::kOnRequest;
constexpr TableUse kFingerprint = TableUse::kFingerprint;

// An entry: the facts of a table's listing, when the dump lists it, its line in --help,
// and the caption of the generic table window for a table that its directory row opens
// there (none for one with a window of its own), or the file header window's row, for
// the symbol table.
constexpr TableEntry Table(const TableFacts& facts, TableUse use, const char* help,
                           const char16_t* caption = nullptr) {
  return {NamesOf(facts.name),
          help,
          use == kDefault,
          facts.shape,
          facts.columns,
          facts.listing,
          {facts.directory, caption},
          use == kFingerprint};
}

// The order of the dump: the tables of the first windows, then those that came later, so
// that the first keep their share of the row limit. One line a table.
constexpr TableEntry kTables[] = {
    Table(kHeaderSummaryTable, kDefault, "the header summary"),
    Table(kSectionTable, kDefault, "the section table"),
    Table(kImportTable, kDefault, "the import table with every library's functions"),
    Table(kExportTable, kDefault, "the export table"),
    Table(kFileHeaderTable, kDefault, "every field of the file header with its meaning"),
    Table(kOptionalHeaderTable, kDefault, "every field of the optional header with its meaning"),
    Table(kDataDirectoryTable, kDefault, "the data directories"),
    Table(kDelayImportTable, kDefault, "the delay-load table with every library's functions",
          u"延迟导入表"),
    // The fingerprints: each reads the whole file or much of it.
    Table(kFileHashTable, kFingerprint, "the file's size, MD5, SHA-1 and SHA-256"),
    Table(kImphashTable, kFingerprint, "the import hash"),
    Table(kChecksumTable, kFingerprint, "the stored and the computed checksum"),
    Table(kOverlayTable, kFingerprint, "the bytes past what the headers describe"),
    Table(kEntropyTable, kFingerprint, "the entropy and MD5 of each section and of the file"),
    Table(kRichHeaderTable, kFingerprint, "the linker's Rich header with its key check and hash"),
    Table(kAuthenticodeTable, kFingerprint, "the image's hash as a signature over it holds it"),
    Table(kAnomalyTable, kFingerprint, "what is unusual about the image, with its numbers"),
    // The resources.
    Table(kResourceTable, kOnRequest, "the resource tree, one row per data entry"),
    Table(kVersionInfoTable, kOnRequest,
          "the version resources: VS_FIXEDFILEINFO, strings, Translation"),
    Table(kManifestTable, kOnRequest,
          "the manifest's encoding, requested execution level and text"),
    Table(kStringTable, kOnRequest, "every string of the string tables with its id"),
    Table(kIconGroupTable, kOnRequest, "the entries of the icon and cursor groups"),
    // The loader's directories.
    Table(kDebugTable, kOnRequest, "the debug directory", u"调试目录"),
    Table(kCodeViewTable, kOnRequest,
          "the debug directory's CodeView records (PDB path, GUID, age)"),
    Table(kPogoTable, kOnRequest, "the debug directory's POGO records"),
    Table(kTlsTable, kOnRequest, "the TLS directory with its callbacks", u"TLS 目录"),
    Table(kRelocationBlockTable, kOnRequest, "the base relocations' blocks"),
    Table(kRelocationTable, kOnRequest, "the base relocations' entries", u"重定位表"),
    Table(kExceptionTable, kOnRequest, "the function table of x64, ARM64 and ARM unwinding",
          u"异常目录"),
    Table(kBoundImportTable, kOnRequest, "the bound imports with their forwarders", u"绑定导入表"),
    Table(kLoadConfigTable, kOnRequest, "the load configuration's fields", u"载入配置"),
    Table(kSafeSehTable, kOnRequest, "the load configuration's SafeSEH handlers"),
    Table(kCfgFunctionTable, kOnRequest,
          "the load configuration's Control Flow Guard function table"),
    Table(kClrTable, kOnRequest, "the CLR header of a .NET image with its metadata streams",
          u"CLR 头"),
    Table(kCertificateTable, kOnRequest, "the certificate table's entries"),
    Table(kSignatureTable, kOnRequest, "each signature's digest, signer, validity and signing time",
          u"签名"),
    Table(kSymbolTable, kOnRequest, "the COFF symbol table, its auxiliary records as rows",
          u"COFF 符号表"),
    // The whole file.
    Table(kFileMapTable, kOnRequest, "the file map: every range a structure holds, and the gaps"),
    Table(kStringsTable, kOnRequest,
          "every ASCII and UTF-16LE string with its offset, RVA and place"),
    // A module in memory, with --process.
    Table(kFileComparisonTable, kOnRequest,
          "a module in memory against its file (rows with --process only)"),
};

// A set holds a table as one bit.
static_assert(std::size(kTables) <= 64, "TableSet holds 64 tables");

}  // namespace

// The range runs over the array itself, so an entry's address stays good for the life of the
// program and can be handed to TableSet. Code that goes through it must choose by shape before it
// calls a listing: the kSummary and kExports entries carry no function. The help texts are
// fragments that read on from one entry to the next (the text of --exports begins with "and" and
// speaks of three tables), so an entry moved or put in between needs its neighbours' texts changed
// too.
TableRange Tables() {
  // The end is one past the last entry, so a table added to kTables is reached by the loops below
  // with no count to keep in step.
  return {std::begin(kTables), std::end(kTables)};
}

// Finds a table by its name in the output, where words are joined by underscores: rich_header is
// found, --rich-header is not. The match is exact, in case too. An unknown or empty key gives
// null, which the caller must test before using the entry.
const TableEntry* TableOfKey(std::string_view key) {
  for (const TableEntry& table : Tables()) {
    // The argument is a string_view, so this compares characters and not addresses. The keys in
    // the array all differ; if one were repeated, the later entry could not be reached by its key.
    if (table.names.key == key) return &table;
  }
  return nullptr;
}

// Takes the option with its two dashes, as the array has it: --file-hashes gives the file_hashes
// entry, file-hashes gives null. The whole text must match, so neither a shortened option nor one
// with a value attached, such as --tls=1, is found.
const TableEntry* TableOfOption(std::string_view option) {
  for (const TableEntry& table : Tables()) {
    if (table.names.option == option) return &table;
  }
  return nullptr;
}

// Gives the table that stands for a data directory. Several tables can draw on one directory, but
// only one of them names it: kDirectoryDebug gives debug, not codeview or pogo, whose window part
// is empty, and kDirectorySecurity gives signatures, not certificates. A second entry naming the
// same directory would be hidden behind the first.
const TableEntry* TableOfDirectory(int directory) {
  // Turned away before the scan, since kNoDirectory would otherwise match the first entry whose
  // window holds that value instead of meaning no table.
  if (directory == kNoDirectory) return nullptr;
  for (const TableEntry& table : Tables()) {
    if (table.window.directory == directory) return &table;
  }
  // Also the answer for a directory that the image format has but no entry names, such as the
  // import address table (data directory entry 12).
  return nullptr;
}

// Collects the entries marked by_default: the first eight, --headers to --delay-imports, which
// makes the mask 0xFF. The choice is read from the array on each call, so changing an entry's flag
// is enough to change the default.
TableSet TableSet::Default() {
  TableSet set;
  // The entry must be taken by reference: Add finds the bit from the entry's address, and a copy
  // would have another one.
  for (const TableEntry& table : Tables()) {
    if (table.by_default) set.Add(table);
  }
  return set;
}

// Collects the entries whose last value is true: the eight from --file-hashes to --anomalies, at
// index 8 to 15, which makes the mask 0xFF00. None of them is a default table, so this set and
// Default share no bit.
TableSet TableSet::Fingerprints() {
  TableSet set;
  for (const TableEntry& table : Tables()) {
    if (table.fingerprint) set.Add(table);
  }
  return set;
}

// Turns an entry into its bit by its distance from the start of the array, so the argument must be
// an element of kTables itself; for any other object the subtraction is undefined. An entry put in
// the middle shifts the bits of those after it, so a mask kept as a number means the same tables
// only while the array's order stays as it is.
uint64_t TableSet::Bit(const TableEntry& table) {
  // The 1 is made 64 bits wide before the shift because the array has more than 32 entries: --clr
  // sits at index 32, and shifting a 32-bit 1 that far is undefined. The static_assert on the
  // array's size keeps the index at 63 or below.
  return uint64_t{1} << static_cast<unsigned>(&table - std::begin(kTables));
}

// For example, --rich-header is at index 13, so its bit is 0x2000: it is in the 0xFF00 of
// Fingerprints and not in the 0xFF of Default.
bool TableSet::Has(const TableEntry& table) const {
  return (bits_ & Bit(table)) != 0;
}

// Adding a table twice changes nothing, and the set keeps no order of adding. Going through Tables
// and asking Has for each entry gives the chosen tables in the array's order, whichever was added
// first.
void TableSet::Add(const TableEntry& table) {
  bits_ |= Bit(table);
}

}  // namespace orv
