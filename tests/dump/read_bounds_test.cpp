// How much a dump reads of a file: the export name search within its budget, on a sparse
// file of 9 GiB, the bound of every dump, on an image whose names lie far apart, and on
// the debug directory's and the certificate table's hostile forms in 4 GiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "image/file_reader.h"
#include "image/posix_file_reader.h"
#include "image/text.h"
#include "listings/export_listing.h"
#include "listings/table_registry.h"
#include "tests/dump/json_value.h"
#include "tests/support/counting_reader.h"
#include "tests/support/hostile_images.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::CountingReader;
using test::JsonValue;
using test::PeBuilder;

// Export directory fields, from its start.
constexpr uint32_t kNumberOfFunctions = 20;
constexpr uint32_t kNumberOfNames = 24;
constexpr uint32_t kAddressOfFunctions = 28;
constexpr uint32_t kAddressOfNames = 32;
constexpr uint32_t kAddressOfNameOrdinals = 36;

struct Dumped {
  int status;
  std::string out;
  std::string err;
  uint64_t bytes_read;
};

Dumped DumpCounted(FileReader& file, const DumpOptions& options) {
  CountingReader counted(file);
  std::ostringstream out, err;
  const int status = DumpImage(counted, "image.dll", options, out, err);
  return {status, out.str(), err.str(), counted.Bytes()};
}

// One export directory at offset 0x400 whose ordinal table begins at 0x600 and runs on
// through the raw data of its section, 3.75 GiB of it: the real data ends at 0x1400, where
// a hole of zeros, ordinal 0 for each entry, goes on to 9 GiB. Name 0 is "Alpha"; no name
// is ever function 1's.
std::string SparsePath() {
  return (std::filesystem::path(::testing::TempDir()) / "sparse_exports.bin").string();
}

std::string SparseExportFile(uint32_t functions, uint32_t names) {
  PeBuilder pe(0x1400);
  pe.AddSection(".edata", 0xF0000000, 0x1000, 0xF0000000, 0x400);
  pe.SetDirectory(0, 0x1000, 40);
  pe.PutU32(0x400 + 16, 1);  // Base
  pe.PutU32(0x400 + kNumberOfFunctions, functions);
  pe.PutU32(0x400 + kNumberOfNames, names);
  pe.PutU32(0x400 + kAddressOfFunctions, 0x1040);
  pe.PutU32(0x400 + kAddressOfNames, 0x1080);
  pe.PutU32(0x400 + kAddressOfNameOrdinals, 0x1200);
  for (uint32_t k = 0; k < functions; ++k) pe.PutU32(0x440 + 4 * k, 0x1800);
  pe.PutU32(0x480, 0x1120);
  pe.PutString(0x520, "Alpha");
  const std::string path = SparsePath();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(pe.Bytes().data()),
               static_cast<std::streamsize>(pe.Bytes().size()));
  }
  std::filesystem::resize_file(path, uint64_t{9} << 30);
  return path;
}

DumpOptions TablesOnly(std::initializer_list<const char*> keys, bool json,
                       uint64_t max_rows = kDefaultMaxRows) {
  DumpOptions options;
  options.tables = TableSet();
  for (const char* key : keys) options.tables.Add(*TableOfKey(key));
  options.json = json;
  options.max_rows = max_rows;
  return options;
}

DumpOptions ExportsOnly(bool json, uint64_t max_rows = kDefaultMaxRows) {
  return TablesOnly({"exports"}, json, max_rows);
}

// The name search stops once every row that the dump may print has its name, or at its
// budget, and then the dump says so and is truncated; it never reads the 8 GiB of ordinal
// entries that NumberOfNames 0xFFFFFFFF counts.
TEST(DumpNameSearch, StopsAtTheRowsNamedOrItsBudgetAndSaysSo) {
  const std::string notice = "image.dll: " + ToUtf8(NameSearchCutText()) + "\n";
  EXPECT_EQ(ToUtf8(NameSearchCutText()), "函数名过多，只在前 262144 项中查找函数名");
  const struct {
    uint32_t functions;
    uint64_t names;
    uint64_t max_rows;
    bool cut;
    const char* second_name;  // null: no second row
  } cases[] = {
      {1, 0xFFFFFFFF, kDefaultMaxRows, false, nullptr},
      {2, 0xFFFFFFFF, kDefaultMaxRows, true, "序号导出"},
      {2, 0xFFFFFFFF, 1, false, nullptr},  // the row limit leaves function 1 out
      {2, kNameSearchBudget, kDefaultMaxRows, false, "序号导出"},
      {2, kNameSearchBudget + 1, kDefaultMaxRows, true, "序号导出"},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.functions) + " functions, " +
                             std::to_string(c.names) + " names, " + std::to_string(c.max_rows);
    const std::string path = SparseExportFile(c.functions, static_cast<uint32_t>(c.names));
    PosixFileReader file;
    ASSERT_FALSE(file.Open(path).Failed()) << path;
    ASSERT_EQ(file.Size(), uint64_t{9} << 30);
    for (bool json : {true, false}) {
      const Dumped d = DumpCounted(file, ExportsOnly(json, c.max_rows));
      const bool truncated = c.cut || c.max_rows < c.functions;
      EXPECT_EQ(d.status, truncated ? kDumpTruncated : kDumpOk) << what;
      EXPECT_EQ(d.err.find(notice) != std::string::npos, c.cut) << what << d.err;
      // The search reads at most its budget of 2-byte entries, and with one function to
      // name, no more than the first 64 KiB; the rest is a few KiB.
      const uint64_t searched = std::min<uint64_t>(c.names, kNameSearchBudget);
      EXPECT_LE(d.bytes_read, (c.second_name ? 2 * searched : 64 * 1024) + 128 * 1024) << what;
      if (!json) {
        EXPECT_EQ(d.out.find("\ntruncated\n") != std::string::npos, truncated) << what;
        continue;
      }
      JsonValue doc;
      ASSERT_TRUE(test::ParseJson(d.out, doc)) << d.out;
      EXPECT_EQ(doc["truncated"].boolean, truncated) << what;
      const JsonValue& rows = doc["exports"]["rows"];
      ASSERT_EQ(rows.items.size(), c.second_name ? 2u : 1u) << what;
      EXPECT_EQ(rows[0][3].text, "Alpha") << what;
      if (c.second_name) {
        EXPECT_EQ(rows[1][3].text, c.second_name) << what;
      }
    }
  }
  std::filesystem::remove(SparsePath());
}

// An image of 768 MiB of which a few hundred KiB are not zeros: the headers, an export
// table of 65,536 named functions, 4,096 delay-load descriptors, and their names, 64 KiB
// apart, 8,192 of them, each named by eight functions. One section maps RVA r to offset r.
class FarNamesImage final : public FileReader {
 public:
  static constexpr uint32_t kFunctions = 0x10000;
  static constexpr uint32_t kNames = 0x2000;
  static constexpr uint64_t kFirstName = 0x100000;
  static constexpr uint64_t kNameStep = 0x10000;
  static constexpr size_t kNameLength = 8;  // "N" and seven digits
  static constexpr uint32_t kDescriptors = 0x1000;

  FarNamesImage() : pe_(0x1000) {
    pe_.AddSection(".data", 0x30000000, 0x1000, 0x30000000, 0x1000);
    constexpr uint32_t directory = 0x1000, functions = 0x2000;
    constexpr uint32_t names = functions + 4 * kFunctions, ordinals = names + 4 * kFunctions;
    pe_.SetDirectory(0, directory, 40);
    pe_.PutU32(directory + 16, 1);
    pe_.PutU32(directory + kNumberOfFunctions, kFunctions);
    pe_.PutU32(directory + kNumberOfNames, kFunctions);
    pe_.PutU32(directory + kAddressOfFunctions, functions);
    pe_.PutU32(directory + kAddressOfNames, names);
    pe_.PutU32(directory + kAddressOfNameOrdinals, ordinals);
    for (uint32_t k = 0; k < kFunctions; ++k) {
      pe_.PutU32(functions + 4 * k, 0x800000 + k);
      pe_.PutU32(names + 4 * k, NameRva(k));
      pe_.PutU16(ordinals + 2 * k, static_cast<uint16_t>(k));
    }
    // Delay-load descriptors named by the same names, each with one thunk of its own.
    constexpr uint32_t descriptors = 0xB0000;
    constexpr uint32_t thunks = descriptors + 32 * (kDescriptors + 1);
    pe_.SetDirectory(13, descriptors, 32 * (kDescriptors + 1));
    for (uint32_t k = 0; k < kDescriptors; ++k) {
      const uint32_t at = descriptors + 32 * k;
      pe_.PutU32(at, 1);  // RVAs
      pe_.PutU32(at + 4, NameRva(k));
      pe_.PutU32(at + 16, thunks + 8 * k);  // ImportNameTableRVA
      pe_.PutU32(thunks + 8 * k, 0x80000000 | k);
    }
  }

  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override {
    if (offset >= Size()) return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, Size() - offset));
    for (size_t i = 0; i < count; ++i) out[i] = ByteAt(offset + i);
    return count;
  }
  uint64_t Size() override { return 0x30001000; }

 private:
  static uint32_t NameRva(uint32_t k) {
    return static_cast<uint32_t>(kFirstName + kNameStep * (k % kNames));
  }
  uint8_t ByteAt(uint64_t offset) const {
    if (offset < pe_.Bytes().size()) return pe_.Bytes()[static_cast<size_t>(offset)];
    if (offset < kFirstName || offset >= kFirstName + kNameStep * kNames) return 0;
    const uint64_t name = (offset - kFirstName) / kNameStep;
    const uint64_t at = (offset - kFirstName) % kNameStep;
    if (at >= kNameLength) return 0;
    char text[kNameLength + 1];
    std::snprintf(text, sizeof text, "N%07X", static_cast<unsigned>(name));
    return static_cast<uint8_t>(text[at]);
  }

  PeBuilder pe_;
};

// A dump reads at most 8 times what it prints, plus the headers up to the end of the
// section table and 1 MiB (the name search's budget, and a read-ahead of at most 64 KiB
// for each run of reads): scattered names cost a read of their own, not a block of
// 64 KiB each, which would read 4 GiB here.
TEST(DumpReadBound, ReadsABoundedMultipleOfWhatItPrints) {
  FarNamesImage image;
  for (bool json : {true, false}) {
    DumpOptions options;
    options.json = json;
    const Dumped d = DumpCounted(image, options);
    EXPECT_EQ(d.status, kDumpOk) << d.err;
    EXPECT_NE(d.out.find("N0001FFF"), std::string::npos);
    EXPECT_NE(d.out.find(json ? "[\"N0000FFF\",\"00000001\"" : "\nN0000FFF "), std::string::npos);
    const uint64_t headers = 0x200;
    EXPECT_LE(d.bytes_read, 8 * d.out.size() + headers + (1 << 20)) << (json ? "json" : "text");
    // The names were read: 64 bytes asked for each row.
    EXPECT_GE(d.bytes_read, uint64_t{64} * FarNamesImage::kFunctions);
  }
}

// A debug directory of Size 0xFFFFFFFF in 4 GiB, 153 million entries without a REPRO
// one, and a certificate of 0xFFFFFFF0 bytes whose signature takes a few hundred: the
// header summary's note, the searches of the debug directory and the signatures read a
// bounded part of them, within the bound of every dump.
TEST(DumpReadBound, HoldsForAnEndlessDebugDirectoryAndALongCertificate) {
  const uint64_t kFourGiB = uint64_t{1} << 32;
  const PeBuilder debug = test::EndlessDebugImage(kFourGiB);
  const std::vector<uint8_t> blob = {0x30, 0x03, 0x02, 0x01, 0x01};
  const PeBuilder signed_image = test::LongCertificateImage(blob, 0xFFFFFFF0);
  const struct {
    const PeBuilder& image;
    uint64_t size;
    std::initializer_list<const char*> tables;
  } cases[] = {
      {debug, kFourGiB, {"headers"}},
      {debug, kFourGiB, {"file_header"}},
      {debug, kFourGiB, {"codeview", "pogo"}},
      {debug, kFourGiB, {"debug"}},
      {signed_image, test::kHostileCertificateOffset + uint64_t{0xFFFFFFF0}, {"signatures"}},
  };
  for (const auto& c : cases) {
    for (bool json : {true, false}) {
      test::SparseReader sparse(c.image.Bytes(), c.size);
      const Dumped d = DumpCounted(sparse, TablesOnly(c.tables, json, 10000));
      const std::string what = std::string(*c.tables.begin()) + (json ? " json" : " text");
      EXPECT_LE(d.status, kDumpTruncated) << what << d.err;
      EXPECT_GT(d.out.size(), 100u) << what;
      EXPECT_LE(d.bytes_read, 8 * d.out.size() + 0x400 + (1 << 20)) << what;
    }
  }
}

// The JSON path writes each descriptor with its thunks in one listing; the text path lists
// the descriptors again to head their thunks. However the row limit cuts the tables, the
// JSON path reads no more than the text path, and both keep the bound.
TEST(DumpReadBound, JsonReadsNoMoreThanText) {
  FarNamesImage image;
  constexpr uint64_t kDescriptors = FarNamesImage::kDescriptors;
  // No cut; cut right after the descriptors, inside them, and inside the thunks.
  for (const uint64_t limit :
       {kDefaultMaxRows, kDescriptors, kDescriptors / 2, kDescriptors + kDescriptors / 2}) {
    uint64_t read[2] = {};
    for (bool json : {true, false}) {
      const Dumped d = DumpCounted(image, TablesOnly({"delay_imports"}, json, limit));
      EXPECT_EQ(d.status, limit < 2 * kDescriptors ? kDumpTruncated : kDumpOk) << limit;
      EXPECT_LE(d.bytes_read, 8 * d.out.size() + 0x200 + (1 << 20)) << limit << " " << json;
      read[json] = d.bytes_read;
    }
    EXPECT_LE(read[1], read[0]) << limit;
  }
}

}  // namespace
}  // namespace orv
