#include "dump/dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dump/text_table.h"
#include "image/image_context.h"
#include "image/layout.h"
#include "image/messages.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "listings/json_writer.h"
#include "listings/table_registry.h"
#include "tests/dump/json_value.h"
#include "tests/support/loader_images.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"

namespace orv {
namespace {

using test::ExportSpec;
using test::ImportLibrary;
using test::ImportThunk;
using test::JsonValue;
using test::PeBuilder;

struct DumpResult {
  int status;
  std::string out;
  std::string err;
};

DumpResult Dump(const std::vector<uint8_t>& bytes, const DumpOptions& options) {
  MemoryReader reader(bytes);
  std::ostringstream out, err;
  int status = DumpImage(reader, "image.dll", options, out, err);
  return {status, out.str(), err.str()};
}

// The tables dumped by default but those of `keys`.
TableSet Without(std::initializer_list<std::string_view> keys) {
  TableSet tables;
  for (const TableEntry& table : Tables()) {
    if (table.by_default && std::find(keys.begin(), keys.end(), table.names.key) == keys.end())
      tables.Add(table);
  }
  return tables;
}

// The tables of `keys` alone.
TableSet Only(std::initializer_list<std::string_view> keys) {
  TableSet tables;
  for (std::string_view key : keys) tables.Add(*TableOfKey(key));
  return tables;
}

DumpOptions Json(uint64_t max_rows = kDefaultMaxRows) {
  DumpOptions options;
  options.json = true;
  options.max_rows = max_rows;
  return options;
}

// The one line of a JSON dump, parsed.
JsonValue ParseLine(const std::string& out) {
  JsonValue value;
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one object, one line";
  EXPECT_TRUE(test::ParseJson(out, value)) << out;
  return value;
}

std::vector<std::string> Strings(const JsonValue& array) {
  std::vector<std::string> texts;
  for (const JsonValue& item : array.items) {
    EXPECT_EQ(item.type, JsonValue::Type::kString);
    texts.push_back(item.text);
  }
  return texts;
}

// A row's cells, a null one as "(null)": the fifth cell of an export row.
std::vector<std::string> Cells(const JsonValue& array) {
  std::vector<std::string> texts;
  for (const JsonValue& item : array.items) texts.push_back(item.IsNull() ? "(null)" : item.text);
  return texts;
}

std::string H8(uint32_t value) {
  return ToUtf8(Hex8(value));
}

// Sections, imports, exports and a delay-load table laid out by the builder in a file of
// 0x1000 bytes.
struct Sample {
  PeBuilder pe;
  test::ImportLayout imports;
  test::ExportLayout exports;
  test::DelayImportLayout delay;
};

Sample MakeSample(bool pe32_plus = false) {
  Sample s{pe32_plus ? PeBuilder::Pe32Plus(0x400) : PeBuilder(0x400), {}, {}, {}};
  s.pe.SetTimeDateStamp(0x5F3E2A10);
  s.pe.AddSection(".text", 0x1000, 0x1000, 0x200, 0x400, 0x60000020);
  size_t rdata = s.pe.AddSection(".rdata", 0x1000, 0x2000, 0x800, 0x600, 0x40000040);
  s.pe.AddSection(".data", 0x100, 0x3000, 0x200, 0xE00, 0xC0000040);
  s.imports = s.pe.LayoutImports(
      rdata, 0,
      {ImportLibrary{"KERNEL32.dll",
                     {ImportThunk::ByName(0x01A2, "ExitProcess"), ImportThunk::ByOrdinal(16)},
                     0xFFFFFFFF,
                     0},
       ImportLibrary{"USER32.dll", {ImportThunk::ByName(5, "MessageBoxW")}}});
  ExportSpec spec;
  spec.dll_name = "sample.dll";
  spec.base = 1;
  spec.functions = {0x1010, 0, 0x1030};
  spec.names = {{"Alpha", 0}, {"Gamma", 2}};
  s.exports = s.pe.LayoutExports(rdata, 0x400, spec);
  s.delay = s.pe.LayoutDelayImports(
      rdata, 0x600,
      {ImportLibrary{
          "VERSION.dll",
          {ImportThunk::ByName(3, "GetFileVersionInfoSizeW"), ImportThunk::ByOrdinal(14)}}},
      test::DelayAddressing::kRva);
  s.pe.Resize(0x1000);
  return s;
}

// .rdata maps RVA 0x2000 to file offset 0x600.
uint32_t RdataOffset(uint32_t rva) {
  return rva - 0x2000 + 0x600;
}

TEST(DumpJson, GivesTheHeadersAndEveryTableCellByCell) {
  Sample s = MakeSample();
  DumpResult r = Dump(s.pe.Bytes(), Json());
  EXPECT_EQ(r.status, kDumpOk);
  EXPECT_EQ(r.err, "");
  JsonValue doc = ParseLine(r.out);
  EXPECT_EQ(doc["file"].text, "image.dll");

  const char* const keys[] = {
      "AddressOfEntryPoint", "ImageBase",        "SizeOfImage",          "BaseOfCode",
      "BaseOfData",          "SectionAlignment", "FileAlignment",        "Magic",
      "Subsystem",           "NumberOfSections", "TimeDateStamp",        "SizeOfHeaders",
      "Characteristics",     "CheckSum",         "SizeOfOptionalHeader", "NumberOfRvaAndSizes"};
  const JsonValue& headers = doc["headers"];
  ASSERT_EQ(headers.members.size(), 16u);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(headers.members[i].first, keys[i]);
  EXPECT_EQ(headers["ImageBase"].text, "00400000");
  EXPECT_EQ(headers["TimeDateStamp"].text, "5F3E2A10");
  EXPECT_EQ(headers["Magic"].text, "010B");
  EXPECT_EQ(headers["NumberOfSections"].text, "0003");

  const JsonValue& sections = doc["sections"];
  ASSERT_EQ(sections.items.size(), 3u);
  EXPECT_EQ(Strings(sections[0]), (std::vector<std::string>{".text", "00001000", "00001000",
                                                            "00000400", "00000200", "60000020"}));
  EXPECT_EQ(Strings(sections[2]), (std::vector<std::string>{".data", "00003000", "00000100",
                                                            "00000E00", "00000200", "C0000040"}));

  const JsonValue& imports = doc["imports"];
  ASSERT_EQ(imports.items.size(), 2u);
  EXPECT_EQ(Strings(imports[0]["row"]),
            (std::vector<std::string>{"KERNEL32.dll", H8(s.imports.original_first_thunk_rva[0]),
                                      "FFFFFFFF", "00000000", H8(s.imports.name_rva[0]),
                                      H8(s.imports.first_thunk_rva[0])}));
  // The thunks of each descriptor are those of its own OriginalFirstThunk array.
  const uint32_t oft0 = s.imports.original_first_thunk_rva[0];
  const uint32_t entry0 = LoadU32(&s.pe.Bytes()[RdataOffset(oft0)]);
  const JsonValue& thunks0 = imports[0]["thunks"];
  ASSERT_EQ(thunks0.items.size(), 2u);
  EXPECT_EQ(Strings(thunks0[0]), (std::vector<std::string>{H8(oft0), H8(RdataOffset(oft0)),
                                                           H8(entry0), "01A2", "ExitProcess"}));
  EXPECT_EQ(Strings(thunks0[1]),
            (std::vector<std::string>{H8(oft0 + 4), H8(RdataOffset(oft0) + 4), "80000010",
                                      ToUtf8(kOrdinalHintText), "0010"}));
  ASSERT_EQ(imports[1]["thunks"].items.size(), 1u);
  EXPECT_EQ(Strings(imports[1]["thunks"][0])[4], "MessageBoxW");

  const JsonValue& exports = doc["exports"];
  const JsonValue& fields = exports["fields"];
  const char* const field_keys[] = {
      "Offset",         "Characteristics",      "Base",          "Name",
      "NameString",     "NumberOfFunctions",    "NumberOfNames", "AddressOfFunctions",
      "AddressOfNames", "AddressOfNameOrdinals"};
  ASSERT_EQ(fields.members.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(fields.members[i].first, field_keys[i]);
  EXPECT_EQ(fields["Offset"].text, H8(RdataOffset(s.exports.directory_rva)));
  EXPECT_EQ(fields["NameString"].text, "sample.dll");
  EXPECT_EQ(fields["NumberOfFunctions"].text, "00000003");
  EXPECT_EQ(fields["AddressOfNameOrdinals"].text, H8(s.exports.ordinals_rva));
  ASSERT_EQ(exports["rows"].items.size(), 3u);
  EXPECT_EQ(Cells(exports["rows"][0]),
            (std::vector<std::string>{"0001", "00001010", "00000410", "Alpha", "(null)"}));
  EXPECT_EQ(Cells(exports["rows"][1]),
            (std::vector<std::string>{"0002", "00000000", "00000000",
                                      ToUtf8(kExportedByOrdinalText), "(null)"}));
  EXPECT_EQ(Cells(exports["rows"][2]),
            (std::vector<std::string>{"0003", "00001030", "00000430", "Gamma", "(null)"}));

  // The tables that came later, after the four of before.
  const char* const document_keys[] = {
      "file",          "headers",     "sections",        "imports",
      "exports",       "file_header", "optional_header", "directories",
      "delay_imports", "notices",     "truncated"};
  ASSERT_EQ(doc.members.size(), std::size(document_keys));
  for (size_t i = 0; i < doc.members.size(); ++i) EXPECT_EQ(doc.members[i].first, document_keys[i]);
  const JsonValue& file_header = doc["file_header"];
  ASSERT_EQ(file_header.items.size(), 23u);
  EXPECT_EQ(Strings(file_header[0]), (std::vector<std::string>{"Machine", "014C", "i386"}));
  EXPECT_EQ(Strings(file_header[2]),
            (std::vector<std::string>{"TimeDateStamp", "5F3E2A10", "2020-08-20 07:45:20 UTC"}));
  EXPECT_EQ(Strings(file_header[22]),
            (std::vector<std::string>{"IMAGE_FILE_BYTES_REVERSED_HI", "8000", "未设置"}));
  const JsonValue& optional = doc["optional_header"];
  ASSERT_EQ(optional.items.size(), 30u);
  EXPECT_EQ(Strings(optional[9]), (std::vector<std::string>{"ImageBase", "00400000", ""}));
  const JsonValue& directories = doc["directories"];
  ASSERT_EQ(directories.items.size(), 16u);
  EXPECT_EQ(
      Strings(directories[1]),
      (std::vector<std::string>{"导入表", H8(s.imports.descriptors_rva), "0000003C", ".rdata"}));
  EXPECT_EQ(Strings(directories[13])[0], "延迟导入");
  EXPECT_EQ(Strings(directories[13])[1], H8(s.delay.descriptors_rva));

  const JsonValue& delay = doc["delay_imports"];
  ASSERT_EQ(delay.items.size(), 1u);
  EXPECT_EQ(Strings(delay[0]["row"]),
            (std::vector<std::string>{
                "VERSION.dll", "00000001", H8(s.delay.name_rva[0]),
                H8(s.delay.module_handle_rva[0]), H8(s.delay.address_table_rva[0]),
                H8(s.delay.name_table_rva[0]), "00000000", "00000000", "00000000"}));
  const uint32_t names = s.delay.name_table_rva[0];
  const JsonValue& delay_thunks = delay[0]["thunks"];
  ASSERT_EQ(delay_thunks.items.size(), 2u);
  EXPECT_EQ(Strings(delay_thunks[0]),
            (std::vector<std::string>{H8(names), H8(RdataOffset(names)),
                                      H8(LoadU32(&s.pe.Bytes()[RdataOffset(names)])), "0003",
                                      "GetFileVersionInfoSizeW"}));
  EXPECT_EQ(Strings(delay_thunks[1])[2], "8000000E");

  EXPECT_EQ(doc["notices"].number, 0u);
  EXPECT_EQ(doc["truncated"].type, JsonValue::Type::kBool);
  EXPECT_FALSE(doc["truncated"].boolean);
}

// The same tables from a PE32+ image: a 16-digit ImageBase, BaseOfData null, 8-byte
// thunks with 16-digit values and the ordinal flag in bit 63; the text form keeps its
// thunk columns aligned and names BaseOfData without a value.
TEST(DumpJson, Pe32PlusHasItsOwnWidthsAndNoBaseOfData) {
  Sample s = MakeSample(true);
  DumpResult r = Dump(s.pe.Bytes(), Json());
  EXPECT_EQ(r.status, kDumpOk);
  JsonValue doc = ParseLine(r.out);
  const JsonValue& headers = doc["headers"];
  ASSERT_EQ(headers.members.size(), 16u);
  EXPECT_EQ(headers["ImageBase"].text, "0000000140000000");
  EXPECT_TRUE(headers["BaseOfData"].IsNull());
  EXPECT_EQ(headers["Magic"].text, "020B");
  EXPECT_EQ(headers["SizeOfOptionalHeader"].text, "00F0");
  EXPECT_EQ(headers["NumberOfRvaAndSizes"].text, "00000010");
  EXPECT_EQ(doc["sections"].items.size(), 3u);

  const uint32_t oft0 = s.imports.original_first_thunk_rva[0];
  const uint32_t entry0 = LoadU32(&s.pe.Bytes()[RdataOffset(oft0)]);
  const JsonValue& thunks0 = doc["imports"][0]["thunks"];
  ASSERT_EQ(thunks0.items.size(), 2u);
  EXPECT_EQ(Strings(thunks0[0]),
            (std::vector<std::string>{H8(oft0), H8(RdataOffset(oft0)), ToUtf8(Hex16(entry0)),
                                      "01A2", "ExitProcess"}));
  EXPECT_EQ(Strings(thunks0[1]),
            (std::vector<std::string>{H8(oft0 + 8), H8(RdataOffset(oft0) + 8), "8000000000000010",
                                      ToUtf8(kOrdinalHintText), "0010"}));
  EXPECT_EQ(Cells(doc["exports"]["rows"][2]),
            (std::vector<std::string>{"0003", "00001030", "00000430", "Gamma", "(null)"}));
  EXPECT_EQ(doc["optional_header"].items.size(), 29u);
  EXPECT_EQ(Strings(doc["optional_header"][8]),
            (std::vector<std::string>{"ImageBase", "0000000140000000", ""}));
  EXPECT_EQ(Strings(doc["file_header"][0]), (std::vector<std::string>{"Machine", "8664", "AMD64"}));
  EXPECT_EQ(Strings(doc["delay_imports"][0]["thunks"][1])[2], "800000000000000E");
  EXPECT_EQ(doc["notices"].number, 0u);

  DumpOptions text;
  DumpResult t = Dump(s.pe.Bytes(), text);
  EXPECT_NE(t.out.find("  BaseOfData\n"), std::string::npos) << t.out;
  const size_t header = t.out.find("Thunk Value");
  const size_t hint_header = t.out.find("Hint", header);
  const size_t row = t.out.find("8000000000000010");
  ASSERT_NE(row, std::string::npos);
  const size_t line = t.out.rfind('\n', row) + 1;
  const size_t header_line = t.out.rfind('\n', header) + 1;
  EXPECT_EQ(row - line, header - header_line);
  EXPECT_EQ(t.out.find(ToUtf8(kOrdinalHintText), row) - line, hint_header - header_line);
}

// A section table that runs past the end of the file is said on stderr and in the JSON,
// whichever table's reading met it, and is no truncation: the file's rows are all there.
TEST(DumpSectionTable, ATablePastTheEndOfTheFileIsToldNotTruncated) {
  for (uint32_t counted : {3u, 10u}) {
    std::vector<uint8_t> bytes = test::LongSectionTable(3, counted);
    // An import directory at RVA 0x160, among the zeros of the headers: the imports read
    // the table to find it, and list nothing.
    bytes[0x80 + test::kNtDataDirectory + 8] = 0x60;
    bytes[0x80 + test::kNtDataDirectory + 9] = 0x01;
    const bool cut = counted > 4;
    for (bool sections : {true, false}) {
      DumpOptions options = Json();
      options.tables = Without({"headers", "exports", sections ? "imports" : "sections"});
      DumpResult r = Dump(bytes, options);
      const std::string what = std::to_string(counted) + (sections ? " sections" : " imports");
      EXPECT_EQ(r.status, kDumpOk) << what << r.err;
      EXPECT_EQ(r.err.find("区段表超出文件末尾，只读取前 4 项") != std::string::npos, cut)
          << what << r.err;
      JsonValue doc = ParseLine(r.out);
      EXPECT_FALSE(doc["truncated"].boolean) << what;
      EXPECT_EQ(doc.Has("section_headers_past_end"), cut) << what;
      if (cut) {
        EXPECT_EQ(doc["section_headers_past_end"].number, 6u) << what;
      }
      if (sections) {
        EXPECT_EQ(doc["sections"].items.size(), cut ? 4u : 3u) << what;
      }
    }
  }
}

TEST(DumpJson, LeavesOutTheTablesNotAskedForAndNullsAnAbsentExportDirectory) {
  Sample s = MakeSample();
  DumpOptions options = Json();
  options.tables = Without({"headers", "imports"});
  JsonValue doc = ParseLine(Dump(s.pe.Bytes(), options).out);
  EXPECT_FALSE(doc.Has("headers"));
  EXPECT_FALSE(doc.Has("imports"));
  EXPECT_TRUE(doc.Has("sections"));
  EXPECT_EQ(doc["exports"].type, JsonValue::Type::kObject);

  // Absent means VirtualAddress and Size both zero; either one alone is present.
  const struct {
    uint32_t rva, size;
    bool present;
  } cases[] = {{0, 0, false}, {0, 0x28, true}, {0x2000, 0, true}};
  for (const auto& c : cases) {
    s.pe.SetDirectory(0, c.rva, c.size);
    JsonValue d = ParseLine(Dump(s.pe.Bytes(), options).out);
    EXPECT_EQ(d["exports"].IsNull(), !c.present) << c.rva << " " << c.size;
    // Only export rows have a fifth cell.
    EXPECT_EQ(d["file_header"][0].items.size(), 3u) << c.rva << " " << c.size;
  }
}

// The notes follow the sixteen values in both forms, each only when it has something to
// say: a .NET image's runtime, and a REPRO build's TimeDateStamp that is a hash.
TEST(DumpSummary, NotesTheRuntimeAndAReproStampOnlyWhenTheyApply) {
  PeBuilder both = test::LoaderImage(false);
  PeBuilder dot_net_only = test::LoaderImage(false);
  dot_net_only.PutU32(test::kLoaderRdataOffset + 28 * 3 + 12, 99);  // the REPRO entry's Type
  PeBuilder repro_only = test::LoaderImage(true);
  repro_only.PutU8(test::kMetadataOffset, 'X');  // no BSJB: no .NET
  const std::string runtime = "  运行时:         Runtime                .NET v4.0.30319\n";
  const std::string stamp = "  时间标志说明:   TimeDateStampNote      REPRO 哈希，不是时间\n";
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* json_runtime;
    const char* json_stamp;
  } cases[] = {
      {"both", both.Bytes(), ".NET v4.0.30319", "REPRO 哈希，不是时间"},
      {".NET", dot_net_only.Bytes(), ".NET v4.0.30319", nullptr},
      {"REPRO", repro_only.Bytes(), nullptr, "REPRO 哈希，不是时间"},
      {"neither", MakeSample().pe.Bytes(), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    DumpOptions text;
    text.tables = Only({"headers"});
    const std::string out = Dump(c.bytes, text).out;
    const size_t last_value = out.find("NumberOfRvaAndSizes");
    ASSERT_NE(last_value, std::string::npos) << c.name;
    // After the sixteenth value's line, the notes and nothing else.
    const std::string after = out.substr(out.find('\n', last_value) + 1);
    EXPECT_EQ(after.substr(0, after.find("\nnotices:")),
              std::string(c.json_runtime ? runtime : "") + (c.json_stamp ? stamp : ""))
        << c.name;

    DumpOptions json = Json();
    json.tables = Only({"headers"});
    const JsonValue headers = ParseLine(Dump(c.bytes, json).out)["headers"];
    ASSERT_GE(headers.members.size(), 16u) << c.name;
    std::vector<std::pair<std::string, std::string>> notes;
    for (size_t i = 16; i < headers.members.size(); ++i)
      notes.emplace_back(headers.members[i].first, headers.members[i].second.text);
    std::vector<std::pair<std::string, std::string>> expected;
    if (c.json_runtime) expected.emplace_back("Runtime", c.json_runtime);
    if (c.json_stamp) expected.emplace_back("TimeDateStampNote", c.json_stamp);
    EXPECT_EQ(notes, expected) << c.name;
  }
}

// One section ".text" (RVA 0x1000 at offset 0x400, 0x200 bytes) and one descriptor whose
// thunk array lies in the header area at offset 0xA00, outside every raw range, so each
// thunk's own RVA fails to translate and shows 0 minus the image base.
std::vector<uint8_t> ThunkOutsideSections() {
  PeBuilder pe(0xA10);
  pe.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  pe.SetDirectory(1, 0x1000, 40);
  pe.PutU32(0x400, 0x0A00);  // OriginalFirstThunk
  pe.PutU32(0x400 + 12, 0x1040);
  pe.PutString(0x440, "lib.dll");
  pe.PutU32(0xA00, 0x80000001);
  return pe.Bytes();
}

TEST(DumpSignatures, ReportTheFailedCheckAndStillListTheTablesWithNoImageBase) {
  const struct {
    size_t offset;
    uint8_t byte;
    const char16_t* message;
  } cases[] = {
      {1, 'X', kNoMzText},       // "MX"
      {0x80 + 3, 1, kNoPeText},  // "PE\0\1": the whole four bytes count
      {0x80, 'Q', kNoPeText},    // "QE\0\0"
  };
  std::vector<uint8_t> good = ThunkOutsideSections();
  DumpResult ok = Dump(good, Json());
  EXPECT_EQ(ok.status, kDumpOk);
  JsonValue ok_doc = ParseLine(ok.out);
  EXPECT_EQ(ok_doc["imports"][0]["thunks"][0][0].text, "FFC00000");  // 0 - 0x00400000
  EXPECT_EQ(ok_doc["notices"].number, 1u);

  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    bytes[c.offset] = c.byte;
    for (bool json : {true, false}) {
      DumpOptions options = Json();
      options.json = json;
      DumpResult r = Dump(bytes, options);
      EXPECT_EQ(r.status, kDumpNotPe);
      EXPECT_EQ(r.err, "image.dll: " + ToUtf8(c.message) + "\n");
      if (!json) {
        EXPECT_NE(r.out.find("lib.dll"), std::string::npos) << r.out;
        continue;
      }
      JsonValue doc = ParseLine(r.out);
      EXPECT_TRUE(doc.Has("headers"));
      EXPECT_TRUE(doc["headers"].IsNull());
      EXPECT_EQ(doc["sections"].items.size(), 1u);
      ASSERT_EQ(doc["imports"].items.size(), 1u);
      EXPECT_EQ(doc["imports"][0]["row"][0].text, "lib.dll");
      // Without a header summary the translations use an image base of 0.
      EXPECT_EQ(doc["imports"][0]["thunks"][0][0].text, "00000000");
      EXPECT_EQ(doc["notices"].number, 1u);
    }
  }

  DumpResult empty = Dump({}, Json());
  EXPECT_EQ(empty.status, kDumpNotPe);
  EXPECT_EQ(ParseLine(empty.out)["sections"].items.size(), 0u);
}

size_t CountRows(const JsonValue& doc) {
  size_t rows = doc["sections"].items.size();
  for (const char* imports : {"imports", "delay_imports"}) {
    rows += doc[imports].items.size();
    for (const JsonValue& d : doc[imports].items) rows += d["thunks"].items.size();
  }
  for (const char* table : {"file_header", "optional_header", "directories"})
    rows += doc[table].items.size();
  return rows + doc["exports"]["rows"].items.size();
}

TEST(DumpRowLimit, StopsAtTheLimitCountingSectionsThenDescriptorsThenThunksThenExports) {
  Sample s = MakeSample();
  // 3 sections, 2 descriptors, 3 thunks, 3 exports; then 23 file header rows, 30 optional
  // header rows, 16 directories, 1 delay-load descriptor and its 2 thunks.
  constexpr size_t kOld = 11;
  constexpr size_t kAll = kOld + 23 + 30 + 16 + 3;
  for (size_t limit = 0; limit <= kAll + 1; ++limit) {
    DumpResult r = Dump(s.pe.Bytes(), Json(limit));
    const bool truncated = limit < kAll;
    EXPECT_EQ(r.status, truncated ? kDumpTruncated : kDumpOk) << limit;
    JsonValue doc = ParseLine(r.out);
    EXPECT_EQ(doc["truncated"].boolean, truncated) << limit;
    EXPECT_EQ(CountRows(doc), std::min(limit, kAll)) << limit;
    EXPECT_EQ(r.err.find("stopped") != std::string::npos, truncated) << limit;
    // JSON counts the rows as it writes them: each descriptor, then its thunks.
    if (limit == 5) {
      EXPECT_EQ(doc["imports"].items.size(), 1u);
      EXPECT_EQ(doc["imports"][0]["thunks"].items.size(), 1u);
    }
    if (limit == 7) {
      EXPECT_EQ(doc["imports"].items.size(), 2u);
      EXPECT_EQ(doc["imports"][0]["thunks"].items.size(), 2u);
      EXPECT_EQ(doc["imports"][1]["thunks"].items.size(), 0u);
    }
    // The later tables come after the old ones: those keep their rows, and a table that
    // the limit reached before it began is left out.
    EXPECT_EQ(doc.Has("file_header"), limit >= kOld) << limit;
    EXPECT_EQ(doc.Has("delay_imports"), limit >= kAll - 3) << limit;
    if (limit == kAll - 1) {
      EXPECT_EQ(doc["delay_imports"].items.size(), 1u);
      EXPECT_EQ(doc["delay_imports"][0]["thunks"].items.size(), 1u);
    }

    DumpOptions text = Json(limit);
    text.json = false;
    DumpResult t = Dump(s.pe.Bytes(), text);
    EXPECT_EQ(t.status, r.status) << limit;
    EXPECT_EQ(t.out.find("\ntruncated\n") != std::string::npos, truncated) << limit;
  }
}

// `count` descriptors that all share one thunk array of `thunks` ordinal thunks: the
// listing of every descriptor's thunks grows as their product.
std::vector<uint8_t> SharedThunkArrays(uint32_t count, uint32_t thunks) {
  const uint32_t descriptors = 20 * (count + 1);
  const uint32_t array = descriptors + 16;
  const uint32_t size = array + 4 * (thunks + 1);
  PeBuilder pe(0x400 + size);
  pe.AddSection(".idata", size, 0x1000, size, 0x400);
  pe.SetDirectory(1, 0x1000, descriptors);
  pe.PutString(0x400 + descriptors, "x.dll");
  for (uint32_t i = 0; i < count; ++i) {
    pe.PutU32(0x400 + 20 * i, 0x1000 + array);
    pe.PutU32(0x400 + 20 * i + 12, 0x1000 + descriptors);
  }
  for (uint32_t k = 0; k < thunks; ++k) pe.PutU32(0x400 + array + 4 * k, 0x80000000 | (k + 1));
  return pe.Bytes();
}

TEST(DumpRowLimit, EndsTheQuadraticListingOfSharedThunkArrays) {
  std::vector<uint8_t> bytes = SharedThunkArrays(3000, 1000);
  DumpResult r = Dump(bytes, Json(20000));
  EXPECT_EQ(r.status, kDumpTruncated);
  JsonValue doc = ParseLine(r.out);
  EXPECT_TRUE(doc["truncated"].boolean);
  EXPECT_EQ(CountRows(doc), 20000u);
  // 1 section, then 19 descriptors with their 1000 thunks each, and a 20th with 979.
  ASSERT_EQ(doc["imports"].items.size(), 20u);
  EXPECT_EQ(doc["imports"][18]["thunks"].items.size(), 1000u);
  EXPECT_EQ(doc["imports"][19]["thunks"].items.size(), 979u);
  // The text counts every descriptor first: 1 section and 3000 descriptors leave 16999
  // thunk rows, the 17th library's thunks cut at 999.
  DumpOptions text = Json(20000);
  text.json = false;
  const std::string out = Dump(bytes, text).out;
  EXPECT_NE(out.find("\nthunks of 16 x.dll:\n"), std::string::npos);
  EXPECT_EQ(out.find("\nthunks of 17 x.dll:\n"), std::string::npos);
}

TEST(DumpNotices, CountFailedTranslationsAlikeInBothFormsAndNotForTheRowPastTheLimit) {
  Sample s = MakeSample();
  // Both name entries of KERNEL32.dll's first thunk and USER32.dll's thunk point nowhere.
  for (size_t library : {0, 1}) {
    uint32_t oft = s.imports.original_first_thunk_rva[library];
    s.pe.PutU32(RdataOffset(oft), 0x00090000);
  }
  DumpResult json = Dump(s.pe.Bytes(), Json());
  EXPECT_EQ(ParseLine(json.out)["notices"].number, 2u);
  DumpOptions text;
  EXPECT_NE(Dump(s.pe.Bytes(), text).out.find("\nnotices: 2\n"), std::string::npos);

  // Limit 7: sections, descriptors and KERNEL32's two thunks; USER32's thunk is read to
  // find that it exists, but its failed translation is not that of a printed row.
  JsonValue cut = ParseLine(Dump(s.pe.Bytes(), Json(7)).out);
  EXPECT_TRUE(cut["truncated"].boolean);
  EXPECT_EQ(cut["notices"].number, 1u);
}

// Failed translations of the delay-load table count like those of the import table: in
// both forms, and not for a row past the limit.
TEST(DumpNotices, CountTheDelayLoadTablesFailedTranslations) {
  Sample s = MakeSample();
  // The descriptor's name and its first name entry point nowhere.
  s.pe.PutU32(RdataOffset(s.delay.descriptors_rva) + 4, 0x00090000);
  s.pe.PutU32(RdataOffset(s.delay.name_table_rva[0]), 0x00090000);
  EXPECT_EQ(ParseLine(Dump(s.pe.Bytes(), Json()).out)["notices"].number, 2u);
  DumpOptions text;
  EXPECT_NE(Dump(s.pe.Bytes(), text).out.find("\nnotices: 2\n"), std::string::npos);
  DumpOptions only = Json(1);
  only.tables = Only({"delay_imports"});
  JsonValue cut = ParseLine(Dump(s.pe.Bytes(), only).out);
  EXPECT_TRUE(cut["truncated"].boolean);
  EXPECT_EQ(cut["delay_imports"].items.size(), 1u);
  EXPECT_EQ(cut["delay_imports"][0]["thunks"].items.size(), 0u);
  EXPECT_EQ(cut["notices"].number, 1u);
}

// Each descriptor's object holds the row that the listing of the descriptors gave it, in
// both tables, up to the row limit, and its failed translations count once, not again
// with its thunks; the text heads each library's thunks with the same name.
TEST(DumpJson, EachDescriptorHoldsItsRowAsListed) {
  Sample s = MakeSample();
  // The first library's name lies nowhere.
  s.pe.PutU32(RdataOffset(s.imports.descriptors_rva) + 12, 0x00090000);
  MemoryReader reader(s.pe.Bytes());
  ImageContext image(reader);
  for (const char* key : {"imports", "delay_imports"}) {
    test::RecordingSink listed;
    const ListingResult result = TableOfKey(key)->listing.rows(image, listed);
    ASSERT_GT(result.rows, 0u) << key;
    for (uint64_t limit : {kDefaultMaxRows, uint64_t{1}}) {
      DumpOptions options = Json(limit);
      options.tables = Only({key});
      JsonValue doc = ParseLine(Dump(s.pe.Bytes(), options).out);
      ASSERT_EQ(doc[key].items.size(), std::min<size_t>(listed.rows.size(), limit)) << key;
      for (size_t i = 0; i < doc[key].items.size(); ++i) {
        std::vector<std::string> row;
        for (const std::u16string& cell : listed.rows[i]) row.push_back(ToUtf8(cell));
        EXPECT_EQ(Cells(doc[key][i]["row"]), row) << key << " " << i;
      }
      EXPECT_EQ(doc["notices"].number, result.failed_translations) << key << " " << limit;
    }
  }
}

// A forwarder's row: the target in JSON's fifth cell and after the name in both forms.
TEST(DumpExports, ForwardersGiveTheirTarget) {
  PeBuilder pe(0x400);
  size_t edata = pe.AddSection(".edata", 0x400, 0x1000, 0x400, 0x400);
  ExportSpec spec;
  spec.dll_name = "fwd.dll";
  spec.functions = {0x1010, 0};
  spec.names = {{"AcquireSRWLockExclusive", 0}};
  spec.forwarders = {{0, "NTDLL.RtlAcquireSRWLockExclusive"}, {1, "NTDLL.#12"}};
  pe.LayoutExports(edata, 0, spec);
  JsonValue doc = ParseLine(Dump(pe.Bytes(), Json()).out);
  const JsonValue& rows = doc["exports"]["rows"];
  ASSERT_EQ(rows.items.size(), 2u);
  EXPECT_EQ(Cells(rows[0])[3], "AcquireSRWLockExclusive -> NTDLL.RtlAcquireSRWLockExclusive");
  EXPECT_EQ(Cells(rows[0])[4], "NTDLL.RtlAcquireSRWLockExclusive");
  EXPECT_EQ(Cells(rows[1])[3], "序号导出 -> NTDLL.#12");
  EXPECT_EQ(Cells(rows[1])[4], "NTDLL.#12");
  const std::string text = Dump(pe.Bytes(), DumpOptions()).out;
  EXPECT_NE(text.find("  AcquireSRWLockExclusive -> NTDLL.RtlAcquireSRWLockExclusive\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("NTDLL.#12  NTDLL.#12"), std::string::npos) << "no fifth column";
}

TEST(DumpText, EscapesControlCharactersInNames) {
  Sample s = MakeSample();
  const uint8_t name[8] = {0x1B, '[', '2', 'J', 0x7F, 'a', 0x9B, 'b'};
  s.pe.PutBytes(s.pe.SectionHeaderOffset(1), name, sizeof name);
  s.pe.PutBytes(RdataOffset(s.imports.name_rva[1]), "\x07\x85\xE9z", 5);
  DumpOptions options;
  DumpResult r = Dump(s.pe.Bytes(), options);
  EXPECT_NE(r.out.find("\\x1B[2J\\x7Fa\\x9Bb"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\\x07\\x85\xC3\xA9z"), std::string::npos);  // U+00E9 stays
  for (unsigned char c : r.out) EXPECT_TRUE(c >= 0x20 || c == '\n') << int{c};
  for (const char* c1 : {"\xC2\x9B", "\xC2\x85", "\x7F"})
    EXPECT_EQ(r.out.find(c1), std::string::npos);

  // JSON escapes them by its own rules and gives the name back whole.
  JsonValue doc = ParseLine(Dump(s.pe.Bytes(), Json()).out);
  EXPECT_EQ(doc["sections"][1][0].text,
            "\x1B[2J\x7F"
            "a\xC2\x9B"
            "b");
  EXPECT_EQ(doc["imports"][1]["row"][0].text, "\x07\xC2\x85\xC3\xA9z");
}

// The separators and bidirectional controls, which would reorder or break the line a
// terminal shows, are escaped too; their neighbours are not.
TEST(DumpText, EscapesWhatReordersALine) {
  const struct {
    std::u16string text;
    std::string shown;
  } cases[] = {
      {u"evil\u202Eexe.dll", "evil\\u202Eexe.dll"},
      {u"\u202A\u202B\u202C\u202D", "\\u202A\\u202B\\u202C\\u202D"},
      {u"a\u2066b\u2067c\u2068d\u2069", "a\\u2066b\\u2067c\\u2068d\\u2069"},
      {u"line\u2028para\u2029", "line\\u2028para\\u2029"},
      {u"\x1B\u202E", "\\x1B\\u202E"},
      {u"\u2027\u202F\u2065\u206A\u200F", "\u2027\u202F\u2065\u206A\u200F"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.text), c.shown);
}

// The display column at which `needle` starts in the first line that contains it.
size_t ColumnOf(const std::string& text, const std::string& line_start, const std::string& needle) {
  size_t line = text.find("\n" + line_start);
  EXPECT_NE(line, std::string::npos) << line_start;
  size_t at = text.find(needle, line + 1);
  return DisplayWidth(FromUtf8(text.substr(line + 1, at - line - 1)));
}

TEST(DumpText, AlignsColumnsByDisplayWidthUnderTheWindowsHeaders) {
  Sample s = MakeSample();
  std::string out = Dump(s.pe.Bytes(), DumpOptions()).out;
  // "名称" takes four columns; the numbers below "VOffset" start where it does.
  EXPECT_EQ(ColumnOf(out, "名称", "VOffset"), ColumnOf(out, ".text", "00001000"));
  EXPECT_EQ(ColumnOf(out, "名称", "标志"), ColumnOf(out, ".data", "C0000040"));
  EXPECT_EQ(ColumnOf(out, "序号", "函数名"), ColumnOf(out, "0003", "Gamma"));
  EXPECT_EQ(ColumnOf(out, "Thunk RVA", "Function"),
            ColumnOf(out, H8(s.imports.original_first_thunk_rva[1]), "MessageBoxW"));
  EXPECT_NE(out.find("镜像基址:"), std::string::npos);
  EXPECT_NE(out.find("ImageBase"), std::string::npos);
  for (size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', end + 1))
    EXPECT_TRUE(end == 0 || out[end - 1] != ' ') << "trailing blank";
}

// The later tables in the text form: each under its heading and its window's columns,
// the delay-load thunks under a heading of their own.
TEST(DumpText, GivesTheLaterTablesUnderTheirHeadings) {
  Sample s = MakeSample();
  const std::string out = Dump(s.pe.Bytes(), DumpOptions()).out;
  const char* const in_order[] = {
      "\nexports:\n",
      "\nfile header:\n字段",
      "\nMachine                             014C      i386\n",
      "\noptional header:\n字段",
      "\nDllCharacteristics           0000\n",
      "\ndirectories:\n名称      RVA       大小      所在区段\n",
      "\n延迟导入  ",
      "\ndelay imports:\nDllName               Attributes  DllNameRVA",
      "\nVERSION.dll           00000001    ",
      "\ndelay thunks of 0 VERSION.dll:\nThunk RVA",
      "  0003  GetFileVersionInfoSizeW\n",
      "\nnotices: 0\n",
  };
  size_t at = 0;
  for (const char* part : in_order) {
    const size_t found = out.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << out.substr(at);
    at = found;
  }
  EXPECT_EQ(ColumnOf(out, "字段", "含义"), ColumnOf(out, "Machine", "i386"));
}

// Each table's column header goes out once, whether or not an export table came before it
// and had rows.
TEST(DumpText, WritesEachColumnHeaderOnce) {
  Sample s = MakeSample();
  DumpOptions options;
  options.tables = Only({"exports", "file_header", "optional_header"});
  for (bool exports : {true, false}) {
    if (!exports) s.pe.SetDirectory(0, 0, 0);
    const std::string out = Dump(s.pe.Bytes(), options).out;
    EXPECT_EQ(out.find("\nexports:\n  (none)\n\nfile header:\n") != std::string::npos, !exports)
        << out;
    size_t headers = 0;
    for (size_t at = out.find("\n字段 "); at != std::string::npos; at = out.find("\n字段 ", at + 1))
      ++headers;
    EXPECT_EQ(headers, 2u) << out;
    EXPECT_NE(out.find("字段                                值        含义\nMachine "),
              std::string::npos)
        << out;
  }
}

TEST(DisplayWidth, CountsWideCharactersTwice) {
  EXPECT_EQ(DisplayWidth(u"VOffset"), 7u);
  EXPECT_EQ(DisplayWidth(u"名称"), 4u);
  EXPECT_EQ(DisplayWidth(u"RVA数及大小:"), 12u);
  EXPECT_EQ(DisplayWidth(u"\u00E9"), 1u);
  EXPECT_EQ(DisplayWidth(u"\u10FF\u1100\u115F\u1160"), 6u);
}

// `text` as the writer gives one string value.
std::string JsonString(std::u16string_view text) {
  std::ostringstream out;
  {
    JsonWriter json(out);
    json.String(text);
  }
  return out.str();
}

TEST(JsonString, EscapesByJsonRulesAndWritesUtf8) {
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"plain", "\"plain\""},
      {u"a\"b\\c", "\"a\\\"b\\\\c\""},
      {u"\n\r\t", "\"\\n\\r\\t\""},
      {std::u16string(1, u'\0') + u"\u0001\u001f", "\"\\u0000\\u0001\\u001f\""},
      {u"\u007f\u0085\u009f\u00a0", "\"\\u007f\\u0085\\u009f\xC2\xA0\""},
      {u"名称", "\"\xE5\x90\x8D\xE7\xA7\xB0\""},
      {u"\U0001F600", "\"\xF0\x9F\x98\x80\""},                            // a surrogate pair
      {std::u16string(1, char16_t{0xD800}) + u"x", "\"\xEF\xBF\xBDx\""},  // unpaired
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.out;
}

// Long runs of plain ASCII, alone and followed by an escape, more ASCII and a non-ASCII
// character, keep every character.
TEST(JsonString, LongPlainRunsKeepEveryCharacter) {
  for (size_t length : {254u, 255u, 256u, 511u, 600u}) {
    std::string ascii;
    for (size_t i = 0; i < length; ++i) ascii += static_cast<char>('a' + i % 26);
    const std::u16string plain(ascii.begin(), ascii.end());
    EXPECT_EQ(JsonString(plain), "\"" + ascii + "\"") << length;
    EXPECT_EQ(JsonString(plain + u"\"" + plain + u"\u00E9\n"),
              "\"" + ascii + "\\\"" + ascii + "\xC3\xA9\\n\"")
        << length;
  }
}

// Plain text is tested several code units at a time: a unit that needs escaping, or one
// whose low byte alone would pass as plain, is found at every place of such a group.
TEST(JsonString, FindsEachSpecialUnitAtEveryPlaceOfAGroup) {
  const struct {
    char16_t unit;
    std::string json;
  } units[] = {
      {u' ', " "},
      {u'~', "~"},
      {u'"', "\\\""},
      {u'\\', "\\\\"},
      {u'\x1F', "\\u001f"},
      {u'\x7F', "\\u007f"},
      {u'\x9F', "\\u009f"},
      {u'\x80', "\\u0080"},
      {u'\u0122', "\xC4\xA2"},
      {u'\u0161', "\xC5\xA1"},
      {u'\u4E41', "\xE4\xB9\x81"},
  };
  for (const auto& u : units) {
    for (size_t length = 1; length <= 9; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::u16string text(length, u'a');
        text[at] = u.unit;
        EXPECT_EQ(JsonString(text),
                  "\"" + std::string(at, 'a') + u.json + std::string(length - at - 1, 'a') + "\"")
            << int{u.unit} << " at " << at << " of " << length;
      }
    }
  }
}

TEST(JsonWriter, SeparatesValuesAtEveryLevel) {
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginObject();
  json.Key("a");
  json.BeginArray();
  json.Number(1);
  json.BeginArray();
  json.EndArray();
  const std::u16string_view row[] = {u"x", u"y\"", u""};
  json.StringArray(row, 3);
  json.StringArray(row, 0);
  json.Null();
  json.EndArray();
  json.Key("b");
  json.Bool(false);
  json.Key("c");
  json.BeginObject();
  json.EndObject();
  json.Key("d");
  json.StringArray(row, 1);
  json.EndObject();
  EXPECT_EQ(out.str(), R"({"a":[1,[],["x","y\"",""],[],null],"b":false,"c":{},"d":["x"]})");
}

// Values that fill the writer's buffer many times over, and one string longer than the
// buffer itself, come out whole and in order.
TEST(JsonWriter, KeepsEveryByteAcrossFullBuffers) {
  std::ostringstream out;
  std::string expected = "[";
  {
    JsonWriter json(out);
    json.BeginArray();
    for (int i = 0; i < 20000; ++i) {
      json.String(u"0004761C");
      expected += i == 0 ? "\"0004761C\"" : ",\"0004761C\"";
    }
    const std::u16string huge = std::u16string(30000, u'x') + u"\u0001\u540D";
    json.String(huge);
    expected += ",\"" + std::string(30000, 'x') + "\\u0001\xE5\x90\x8D\"";
    json.Number(7);
    json.EndArray();
  }
  EXPECT_EQ(out.str(), expected + ",7]");
}

// Records how much output there was when each block of the file was read.
class WatchingReader final : public FileReader {
 public:
  WatchingReader(const std::vector<uint8_t>& bytes, const std::ostringstream& out)
      : inner_(bytes), out_(out) {}
  size_t ReadAt(uint64_t offset, uint8_t* bytes, size_t size) override {
    if (offset >= highest_offset_) {
      highest_offset_ = offset;
      output_then_ = out_.str().size();
    }
    return inner_.ReadAt(offset, bytes, size);
  }
  uint64_t Size() override { return inner_.Size(); }
  size_t OutputAtHighestRead() const { return output_then_; }

 private:
  MemoryReader inner_;
  const std::ostringstream& out_;
  uint64_t highest_offset_ = 0;
  size_t output_then_ = 0;
};

TEST(DumpStreaming, WritesRowsWhileTheFileIsStillBeingRead) {
  // One descriptor with a thunk array of 800 KB: the last part of the file is read only
  // when its thunks are listed.
  std::vector<uint8_t> bytes = SharedThunkArrays(1, 200000);
  for (bool json : {false, true}) {
    std::ostringstream out, err;
    WatchingReader reader(bytes, out);
    DumpOptions options;
    options.json = json;
    options.tables = Without({"headers", "sections", "exports"});
    EXPECT_EQ(DumpImage(reader, "big", options, out, err), kDumpOk);
    const size_t total = out.str().size();
    EXPECT_GT(total, 200000u * 20);
    EXPECT_GT(reader.OutputAtHighestRead(), total / 2) << (json ? "json" : "text");
  }
}

}  // namespace
}  // namespace orv
