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
#include "listings/resources/icon_group_listing.h"
#include "listings/resources/manifest_listing.h"
#include "listings/resources/resource_listing.h"
#include "listings/resources/string_table_listing.h"
#include "listings/resources/version_listing.h"
#include "listings/section_listing.h"
#include "listings/strings/strings_listing.h"

namespace orv {

namespace {

// The order of the dump: the four tables of the first windows, then those that came
// later, so that the first keep their share of the row limit.
const TableEntry kTables[] = {
    {{"--headers", "headers", "headers"},
     {"--headers the header summary;",
      "headers (an object of the summary's fields, null when a signature check fails);"},
     true,
     TableShape::kSummary,
     {},
     {},
     {}},
    {{"--sections", "sections", "sections"},
     {"--sections,", "sections (rows);"},
     true,
     TableShape::kRows,
     ColumnsOf(kSectionColumns),
     {ListSections},
     {}},
    {{"--imports", "imports", "imports"},
     {"--imports (with every library's functions)",
      "imports ([{\"row\":[...],\"thunks\":[rows]}]);"},
     true,
     TableShape::kDescriptors,
     ColumnsOf(kImportDescriptorColumns),
     {ListImportDescriptors, ListImportThunks, "thunks of"},
     {kDirectoryImport}},
    {{"--exports", "exports", "exports"},
     {"and --exports the three tables;",
      "exports ({\"fields\":{...},\"rows\":[rows]}, null without an export directory; a "
      "row's fifth cell is a forwarder's target, else null);"},
     true,
     TableShape::kExports,
     ColumnsOf(kExportColumns),
     {},
     {kDirectoryExport}},
    {{"--file-header", "file_header", "file header"},
     {"--file-header and", "file_header and"},
     true,
     TableShape::kRows,
     ColumnsOf(kFileHeaderColumns),
     {ListFileHeader},
     {}},
    {{"--optional-header", "optional_header", "optional header"},
     {"--optional-header every field of those headers with its meaning;",
      "optional_header (rows of field, value, meaning);"},
     true,
     TableShape::kRows,
     ColumnsOf(kOptionalHeaderColumns),
     {ListOptionalHeader},
     {}},
    {{"--directories", "directories", "directories"},
     {"--directories the data directories;", "directories (rows\nof name, RVA, size, location);"},
     true,
     TableShape::kRows,
     ColumnsOf(kDirectoryColumns),
     {ListDataDirectories},
     {}},
    {{"--delay-imports", "delay_imports", "delay imports"},
     {"--delay-imports the delay-load table with every library's functions.",
      "delay_imports (as imports);"},
     true,
     TableShape::kDescriptors,
     ColumnsOf(kDelayImportDescriptorColumns),
     {ListDelayImportDescriptors, ListDelayImportThunks, "delay thunks of"},
     {kDirectoryDelayImport, u"延迟导入表"}},
    // The fingerprints, none of them by default: each reads the whole file or much of it.
    {{"--file-hashes", "file_hashes", "file hashes"},
     {"Not by default: --file-hashes the file's size, MD5, SHA-1 and SHA-256;",
      "file_hashes (rows of item and value),"},
     false,
     TableShape::kRows,
     ColumnsOf(kFigureColumns),
     {ListFileHashes},
     {},
     true},
    {{"--imphash", "imphash", "imphash"},
     {"--imphash the import hash;", "imphash,"},
     false,
     TableShape::kRows,
     ColumnsOf(kFigureColumns),
     {ListImphash},
     {},
     true},
    {{"--checksum", "checksum", "checksum"},
     {"--checksum the stored and the computed checksum;", "checksum and"},
     false,
     TableShape::kRows,
     ColumnsOf(kFigureColumns),
     {ListChecksum},
     {},
     true},
    {{"--overlay", "overlay", "overlay"},
     {"--overlay the bytes past what the headers describe;", "overlay (as file_hashes);"},
     false,
     TableShape::kRows,
     ColumnsOf(kFigureColumns),
     {ListOverlay},
     {},
     true},
    {{"--entropy", "entropy", "entropy"},
     {"--entropy the entropy and MD5 of each section and of the file;",
      "entropy (rows of name, start, size, entropy, MD5, flags);"},
     false,
     TableShape::kRows,
     ColumnsOf(kEntropyColumns),
     {ListEntropy},
     {},
     true},
    {{"--rich-header", "rich_header", "rich header"},
     {"--rich-header the linker's Rich header with its key check and hash;",
      "rich_header (rows of item, value, product, build, count);"},
     false,
     TableShape::kRows,
     ColumnsOf(kRichHeaderColumns),
     {ListRichHeader},
     {},
     true},
    {{"--authenticode", "authenticode", "authenticode"},
     {"--authenticode the image's hash as a signature over it holds it;",
      "authenticode (rows of form, SHA-256, SHA-1);"},
     false,
     TableShape::kRows,
     ColumnsOf(kAuthenticodeColumns),
     {ListAuthenticode},
     {},
     true},
    {{"--anomalies", "anomalies", "anomalies"},
     {"--anomalies what is unusual about the image, with its numbers;",
      "anomalies (rows of what and numbers);"},
     false,
     TableShape::kRows,
     ColumnsOf(kAnomalyColumns),
     {ListAnomalies},
     {},
     true},
    {{"--resources", "resources", "resources"},
     {"--resources the resource tree, one row per data entry;",
      "resources (rows of type, name, language, data RVA, offset, size, code page, section);"},
     false,
     TableShape::kRows,
     ColumnsOf(kResourceColumns),
     {ListResources},
     {kDirectoryResource}},
    {{"--version-info", "version_info", "version info"},
     {"--version-info the version information: VS_FIXEDFILEINFO, every StringFileInfo string and "
      "the Translation;",
      "version_info (rows of resource, block, key, value);"},
     false,
     TableShape::kRows,
     ColumnsOf(kVersionColumns),
     {ListVersionInfo},
     {}},
    {{"--manifest", "manifest", "manifest"},
     {"--manifest the manifest's encoding, requested execution level and text;",
      "manifest (rows of resource, key, value);"},
     false,
     TableShape::kRows,
     ColumnsOf(kManifestColumns),
     {ListManifests},
     {}},
    {{"--string-table", "string_table", "string table"},
     {"--string-table every string of the string tables with its id;",
      "string_table (rows of language, id, text);"},
     false,
     TableShape::kRows,
     ColumnsOf(kStringTableColumns),
     {ListStringTables},
     {}},
    {{"--icon-groups", "icon_groups", "icon groups"},
     {"--icon-groups the entries of the icon and cursor groups;",
      "icon_groups (rows of type, group, width, height, colours, planes, bit count, bytes, id);"},
     false,
     TableShape::kRows,
     ColumnsOf(kIconGroupColumns),
     {ListIconGroups},
     {}},
    // The loader's directories, none by default.
    {{"--debug", "debug", "debug"},
     {"--debug the debug directory,", "debug (rows);"},
     false,
     TableShape::kRows,
     ColumnsOf(kDebugColumns),
     {ListDebugDirectory},
     {kDirectoryDebug, u"调试目录"}},
    {{"--codeview", "codeview", "codeview"},
     {"--codeview its CodeView records (PDB path, GUID, age),",
      "codeview (rows of PointerToRawData, format, signature, age, path, symbol server key);"},
     false,
     TableShape::kRows,
     ColumnsOf(kCodeViewColumns),
     {ListCodeView},
     {}},
    {{"--pogo", "pogo", "pogo"},
     {"--pogo its POGO records;", "pogo (rows);"},
     false,
     TableShape::kRows,
     ColumnsOf(kPogoColumns),
     {ListPogo},
     {}},
    {{"--tls", "tls", "tls"},
     {"--tls the TLS directory with its callbacks;",
      "tls (rows of field, value, meaning, then a row per callback);"},
     false,
     TableShape::kRows,
     ColumnsOf(kTlsColumns),
     {ListTls},
     {kDirectoryTls, u"TLS 目录"}},
    {{"--relocation-blocks", "relocation_blocks", "relocation blocks"},
     {"--relocation-blocks and --relocations the base relocations' blocks and entries;",
      "relocation_blocks and relocations (rows);"},
     false,
     TableShape::kRows,
     ColumnsOf(kRelocationBlockColumns),
     {ListRelocationBlocks},
     {}},
    {{"--relocations", "relocations", "relocations"},
     {"", ""},
     false,
     TableShape::kRows,
     ColumnsOf(kRelocationColumns),
     {ListRelocations},
     {kDirectoryBaseRelocation, u"重定位表"}},
    {{"--exceptions", "exceptions", "exceptions"},
     {"--exceptions the function table of x64, ARM64 and ARM unwinding;", "exceptions (rows);"},
     false,
     TableShape::kRows,
     ColumnsOf(kExceptionColumns),
     {ListExceptions},
     {kDirectoryException, u"异常目录"}},
    {{"--bound-imports", "bound_imports", "bound imports"},
     {"--bound-imports the bound imports with their forwarders;",
      "bound_imports (rows of kind, TimeDateStamp, OffsetModuleName, count, name);"},
     false,
     TableShape::kRows,
     ColumnsOf(kBoundImportColumns),
     {ListBoundImports},
     {kDirectoryBoundImport, u"绑定导入表"}},
    {{"--load-config", "load_config", "load config"},
     {"--load-config the load configuration's fields,",
      "load_config (rows of field, value, meaning);"},
     false,
     TableShape::kRows,
     ColumnsOf(kLoadConfigColumns),
     {ListLoadConfig},
     {kDirectoryLoadConfig, u"载入配置"}},
    {{"--safe-seh", "safe_seh", "safe seh"},
     {"--safe-seh its SafeSEH handlers and", "safe_seh and cfg_functions (rows);"},
     false,
     TableShape::kRows,
     ColumnsOf(kSafeSehColumns),
     {ListSafeSeh},
     {}},
    {{"--cfg-functions", "cfg_functions", "cfg functions"},
     {"--cfg-functions its Control Flow Guard function table;", ""},
     false,
     TableShape::kRows,
     ColumnsOf(kCfgFunctionColumns),
     {ListCfgFunctions},
     {}},
    {{"--clr", "clr", "clr"},
     {"--clr the CLR header of a .NET image with its metadata streams;",
      "clr (rows of field, value, meaning);"},
     false,
     TableShape::kRows,
     ColumnsOf(kClrColumns),
     {ListClr},
     {kDirectoryComDescriptor, u"CLR 头"}},
    {{"--certificates", "certificates", "certificates"},
     {"--certificates the certificate table's entries.", "certificates (rows);"},
     false,
     TableShape::kRows,
     ColumnsOf(kCertificateColumns),
     {ListCertificates},
     {}},
    {{"--signatures", "signatures", "signatures"},
     {"--signatures what each signature of the certificate table holds: digest, signer,\n"
      "validity and signing time, nested ones as further rows.",
      "signatures (rows);"},
     false,
     TableShape::kRows,
     ColumnsOf(kSignatureColumns),
     {ListSignatures},
     {kDirectorySecurity, u"签名"}},
    // Last: it reads the whole file, and its rows are many.
    {{"--strings", "strings", "strings"},
     {"--strings every ASCII and UTF-16LE string of the file with its offset, RVA and place.",
      "strings (rows of offset, RVA, place, encoding, length, text);"},
     false,
     TableShape::kRows,
     ColumnsOf(kStringColumns),
     {ListStrings, nullptr, "", ListStrings},
     {}},
};

// A set holds a table as one bit.
static_assert(std::size(kTables) <= 64, "TableSet holds 64 tables");

}  // namespace

TableRange Tables() {
  return {std::begin(kTables), std::end(kTables)};
}

const TableEntry* TableOfKey(std::string_view key) {
  for (const TableEntry& table : Tables()) {
    if (table.names.key == key) return &table;
  }
  return nullptr;
}

const TableEntry* TableOfOption(std::string_view option) {
  for (const TableEntry& table : Tables()) {
    if (table.names.option == option) return &table;
  }
  return nullptr;
}

const TableEntry* TableOfDirectory(int directory) {
  if (directory == kNoDirectory) return nullptr;
  for (const TableEntry& table : Tables()) {
    if (table.window.directory == directory) return &table;
  }
  return nullptr;
}

TableSet TableSet::Default() {
  TableSet set;
  for (const TableEntry& table : Tables()) {
    if (table.by_default) set.Add(table);
  }
  return set;
}

TableSet TableSet::Fingerprints() {
  TableSet set;
  for (const TableEntry& table : Tables()) {
    if (table.fingerprint) set.Add(table);
  }
  return set;
}

uint64_t TableSet::Bit(const TableEntry& table) {
  return uint64_t{1} << static_cast<unsigned>(&table - std::begin(kTables));
}

bool TableSet::Has(const TableEntry& table) const {
  return (bits_ & Bit(table)) != 0;
}

void TableSet::Add(const TableEntry& table) {
  bits_ |= Bit(table);
}

}  // namespace orv
