#include "listings/symbol_listing.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "image/layout.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "listings/value_names.h"

namespace orv {

const std::array<ColumnSpec, 12> kSymbolColumns = {{
    {u"序号", 60, 6},
    {u"种类", 45, 4},
    {u"名称", 220, 32},
    {u"Value", 75, 8},
    {u"SectionNumber", 95, 4},
    {u"区段", 130, 19},
    {u"Type", 50, 4},
    {u"类型", 110, 12},
    {u"StorageClass", 85, 2},
    {u"存储类", 130, 16},
    {u"NumberOfAuxSymbols", 125, 2},
    {u"说明", 250, 0},
}};

namespace {

constexpr uint8_t kClassExternal = 2;
constexpr uint8_t kClassStatic = 3;
constexpr uint8_t kClassFunction = 101;
constexpr uint8_t kClassFile = 103;
constexpr uint8_t kClassWeakExternal = 105;
constexpr uint8_t kClassClrToken = 107;
constexpr int16_t kSymUndefined = 0;
constexpr int16_t kSymAbsolute = -1;
constexpr int16_t kSymDebug = -2;
constexpr uint16_t kComplexFunction = 2;

const ValueName kStorageClasses[] = {
    {0xFF, u"END_OF_FUNCTION"},
    {0, u"NULL"},
    {1, u"AUTOMATIC"},
    {2, u"EXTERNAL"},
    {3, u"STATIC"},
    {4, u"REGISTER"},
    {5, u"EXTERNAL_DEF"},
    {6, u"LABEL"},
    {7, u"UNDEFINED_LABEL"},
    {8, u"MEMBER_OF_STRUCT"},
    {9, u"ARGUMENT"},
    {10, u"STRUCT_TAG"},
    {11, u"MEMBER_OF_UNION"},
    {12, u"UNION_TAG"},
    {13, u"TYPE_DEFINITION"},
    {14, u"UNDEFINED_STATIC"},
    {15, u"ENUM_TAG"},
    {16, u"MEMBER_OF_ENUM"},
    {17, u"REGISTER_PARAM"},
    {18, u"BIT_FIELD"},
    {100, u"BLOCK"},
    {101, u"FUNCTION"},
    {102, u"END_OF_STRUCT"},
    {103, u"FILE"},
    {104, u"SECTION"},
    {105, u"WEAK_EXTERNAL"},
    {107, u"CLR_TOKEN"},
};

const char16_t* const kBaseTypes[16] = {
    u"NULL",   u"VOID",  u"CHAR", u"SHORT", u"INT",  u"LONG", u"FLOAT", u"DOUBLE",
    u"STRUCT", u"UNION", u"ENUM", u"MOE",   u"BYTE", u"WORD", u"UINT",  u"DWORD",
};
const char16_t* const kComplexTypes[4] = {u"NULL", u"POINTER", u"FUNCTION", u"ARRAY"};

// A section definition's COMDAT selection.
const ValueName kSelections[] = {
    {1, u"NODUPLICATES"}, {2, u"ANY"},     {3, u"SAME_SIZE"}, {4, u"EXACT_MATCH"},
    {5, u"ASSOCIATIVE"},  {6, u"LARGEST"}, {7, u"NEWEST"},
};
// Where the linker looks for a weak external's definition.
const ValueName kWeakSearches[] = {
    {1, u"NOLIBRARY"},
    {2, u"LIBRARY"},
    {3, u"ALIAS"},
    {4, u"ANTI_DEPENDENCY"},
};

struct Record {
  uint8_t bytes[kSymbolRecordSize] = {};
  bool cut = false;  // the end of the file cut it: what is missing reads as zero
};

struct Symbol {
  uint32_t value;
  int16_t section;
  uint16_t type;
  uint8_t storage_class;
  uint8_t aux_count;
};

Symbol SymbolOf(const Record& r) {
  return {LoadU32(r.bytes + 8), static_cast<int16_t>(LoadU16(r.bytes + 12)), LoadU16(r.bytes + 14),
          r.bytes[16], r.bytes[17]};
}

// The formats of the auxiliary records, as the symbol that they follow chooses them.
enum class AuxFormat {
  kFunctionDefinition,  // an external function defined in a section
  kWeakExternal,        // WEAK_EXTERNAL, or an undefined external of value 0
  kFile,                // the source file's name, over all the records
  kSectionDefinition,   // a section's symbol (STATIC), or an absolute external
  kClrToken,
  kFunctionLines,  // .bf and .ef (class FUNCTION)
  kOther,
};

AuxFormat FormatOf(const Symbol& s) {
  const bool external = s.storage_class == kClassExternal;
  if (external && s.section > 0 && (s.type >> 4 & 0xF) == kComplexFunction && (s.type & 0xF) == 0) {
    return AuxFormat::kFunctionDefinition;
  }
  if (s.storage_class == kClassWeakExternal ||
      (external && s.section == kSymUndefined && s.value == 0)) {
    return AuxFormat::kWeakExternal;
  }
  if (s.storage_class == kClassFile) return AuxFormat::kFile;
  if (s.storage_class == kClassStatic || (external && s.section == kSymAbsolute)) {
    return AuxFormat::kSectionDefinition;
  }
  if (s.storage_class == kClassClrToken) return AuxFormat::kClrToken;
  if (s.storage_class == kClassFunction) return AuxFormat::kFunctionLines;
  return AuxFormat::kOther;
}

std::u16string Field(std::u16string_view name, std::u16string_view value) {
  std::u16string text(name);
  text += u'=';
  text += value;
  return text;
}

// "Characteristics=3 (ALIAS)", or "=0" for a value without a name.
template <size_t N>
std::u16string NamedField(std::u16string_view name, uint32_t value, const ValueName (&names)[N]) {
  std::u16string text = Field(name, Decimal(value));
  if (const char16_t* known = NameIn(names, value)) {
    text += u" (";
    text += known;
    text += u')';
  }
  return text;
}

std::u16string Join(std::initializer_list<std::u16string> fields) {
  std::u16string text;
  for (const std::u16string& field : fields) {
    if (!text.empty()) text += u' ';
    text += field;
  }
  return text;
}

// What one auxiliary record holds, in a format other than a file's name.
std::u16string AuxText(AuxFormat format, const uint8_t* a) {
  switch (format) {
    case AuxFormat::kFunctionDefinition:
      return Join({Field(u"TagIndex", Decimal(LoadU32(a))),
                   Field(u"TotalSize", Hex8(LoadU32(a + 4))),
                   Field(u"PointerToLinenumber", Hex8(LoadU32(a + 8))),
                   Field(u"PointerToNextFunction", Hex8(LoadU32(a + 12)))});
    case AuxFormat::kWeakExternal:
      return Join({Field(u"TagIndex", Decimal(LoadU32(a))),
                   NamedField(u"Characteristics", LoadU32(a + 4), kWeakSearches)});
    case AuxFormat::kSectionDefinition:
      return Join({Field(u"Length", Hex8(LoadU32(a))),
                   Field(u"NumberOfRelocations", Decimal(uint32_t{LoadU16(a + 4)})),
                   Field(u"NumberOfLinenumbers", Decimal(uint32_t{LoadU16(a + 6)})),
                   Field(u"CheckSum", Hex8(LoadU32(a + 8))),
                   Field(u"Number", Decimal(uint32_t{LoadU16(a + 12)})),
                   NamedField(u"Selection", a[14], kSelections)});
    case AuxFormat::kClrToken:
      return Join({Field(u"bAuxType", Decimal(uint32_t{a[0]})),
                   Field(u"bReserved", Decimal(uint32_t{a[1]})),
                   Field(u"SymbolTableIndex", Decimal(LoadU32(a + 2)))});
    case AuxFormat::kFunctionLines:
      return Join({Field(u"Linenumber", Decimal(uint32_t{LoadU16(a + 4)})),
                   Field(u"PointerToNextFunction", Hex8(LoadU32(a + 12)))});
    case AuxFormat::kFile:
    case AuxFormat::kOther:
      break;
  }
  return HexBytes(a, kSymbolRecordSize, u' ');
}

// The symbol table of one image and the string table after it.
class SymbolTable {
 public:
  explicit SymbolTable(ImageContext& image)
      : file_(image.File()),
        file_size_(image.File().Size()),
        start_(image.Nt().FileHeader().PointerToSymbolTable),
        count_(image.Nt().FileHeader().NumberOfSymbols),
        sections_(SectionTableOf(image.Dos(), image.Nt())) {
    uint8_t size[4] = {};
    if (file_.ReadAt(Strings(), size, sizeof size) == sizeof size) strings_size_ = LoadU32(size);
  }

  uint64_t Count() const { return count_; }
  // The records that start within the file, up to the table's count.
  uint64_t CountInFile() const {
    if (start_ >= file_size_) return 0;
    return std::min<uint64_t>(count_,
                              (file_size_ - start_ + kSymbolRecordSize - 1) / kSymbolRecordSize);
  }

  Record Read(uint64_t index) const {
    Record r;
    r.cut = file_.ReadAt(start_ + kSymbolRecordSize * index, r.bytes, kSymbolRecordSize) <
            kSymbolRecordSize;
    return r;
  }
  // The source file's name in the `count` auxiliary records from `index`: it runs on
  // through them up to its zero, or, as the GNU linker writes a long one, lies in the
  // string table when the first four bytes are 0 and the next four its offset.
  std::u16string FileName(uint64_t index, uint64_t count) const {
    std::vector<uint8_t> run(static_cast<size_t>(count) * kSymbolRecordSize);
    run.resize(file_.ReadAt(start_ + kSymbolRecordSize * index, run.data(), run.size()));
    char16_t buffer[kMaxNarrowString];
    std::u16string_view name;
    if (run.size() >= 8 && LoadU32(run.data()) == 0 &&
        LongName(LoadU32(run.data() + 4), buffer, name)) {
      return std::u16string(name);
    }
    const auto end = std::find(run.begin(), run.end(), uint8_t{0});
    return WidenBytes(run.data(), static_cast<size_t>(end - run.begin()));
  }

  // The string at `offset` of the string table, up to its zero, 255 characters and the
  // table's end; false for an offset outside the table (its first four bytes hold its
  // size, so an offset below 4 holds no name).
  bool LongName(uint32_t offset, char16_t (&buffer)[kMaxNarrowString],
                std::u16string_view& name) const {
    if (offset < 4 || offset >= strings_size_) return false;
    name = ReadNarrowStringAt(file_, Strings() + offset, buffer);
    name = name.substr(0, strings_size_ - offset);
    return true;
  }

  // The name of a short or long symbol name's eight bytes.
  bool Name(const uint8_t* bytes, char16_t (&buffer)[kMaxNarrowString],
            std::u16string_view& name) const {
    if (LoadU32(bytes) == 0) return LongName(LoadU32(bytes + 4), buffer, name);
    const auto* end = static_cast<const uint8_t*>(std::memchr(bytes, 0, 8));
    const size_t length = end == nullptr ? 8 : static_cast<size_t>(end - bytes);
    for (size_t i = 0; i < length; ++i) buffer[i] = bytes[i];
    name = {buffer, length};
    return true;
  }

  // What SectionNumber names: a section of the table by its name (a long one, "/4", from
  // the string table), what 0, -1 and -2 mean, or that the table has no such section.
  std::u16string SectionName(int16_t number) const {
    if (number == kSymUndefined) return u"IMAGE_SYM_UNDEFINED";
    if (number == kSymAbsolute) return u"IMAGE_SYM_ABSOLUTE";
    if (number == kSymDebug) return u"IMAGE_SYM_DEBUG";
    if (number < 0 || number > sections_.count) return u"无此区段";
    std::array<uint8_t, 8> raw = {};
    file_.ReadAt(
        sections_.offset + uint64_t{kSectionHeaderSize} * static_cast<uint64_t>(number - 1),
        raw.data(), raw.size());
    if (raw[0] == '/' && raw[1] != 0) {
      uint32_t offset = 0;
      size_t i = 1;
      for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i)
        offset = offset * 10 + static_cast<uint32_t>(raw[i] - '0');
      char16_t buffer[kMaxNarrowString];
      std::u16string_view name;
      if ((i == raw.size() || raw[i] == 0) && LongName(offset, buffer, name)) {
        return std::u16string(name);
      }
    }
    return ReadSectionName(raw);
  }

 private:
  uint64_t Strings() const { return start_ + uint64_t{kSymbolRecordSize} * count_; }

  FileReader& file_;
  uint64_t file_size_;
  uint64_t start_;
  uint64_t count_;
  SectionTablePlace sections_;
  uint32_t strings_size_ = 0;
};

// The notices of a row, joined.
void Note(std::u16string& notes, std::u16string_view note) {
  if (!notes.empty()) notes += u'；';
  notes += note;
}

constexpr char16_t kCutNotice[] = u"记录超出文件末尾，符号表到此结束";

}  // namespace

std::u16string StorageClassName(uint8_t storage_class) {
  const char16_t* name = NameIn(kStorageClasses, storage_class);
  return name != nullptr ? name : Decimal(uint32_t{storage_class});
}

std::u16string SymbolTypeName(uint16_t type) {
  const unsigned complex = type >> 4 & 0xF, base = type & 0xF;
  if (complex == 0) return kBaseTypes[base];
  std::u16string name = complex < 4 ? kComplexTypes[complex] : Decimal(uint32_t{complex});
  if (base != 0) {
    name += u' ';
    name += kBaseTypes[base];
  }
  return name;
}

ListingResult ListSymbols(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  if (image.Nt().FileHeader().PointerToSymbolTable == 0) {
    result.present = false;
    return result;
  }
  const SymbolTable table(image);
  const uint64_t in_file = table.CountInFile();
  for (uint64_t index = 0; index < in_file;) {
    const Record record = table.Read(index);
    const Symbol symbol = SymbolOf(record);
    std::u16string notes;
    char16_t buffer[kMaxNarrowString];
    std::u16string_view name;
    if (!table.Name(record.bytes, buffer, name)) {
      Note(notes, u"名称偏移 " + Hex8(LoadU32(record.bytes + 4)) + u" 超出字符串表");
    }
    // The records that the table holds after this one; those past the file are cut.
    const uint64_t left = table.Count() - index - 1;
    if (symbol.aux_count > left) Note(notes, u"辅助记录超出符号表末尾");
    if (record.cut) Note(notes, kCutNotice);
    const std::u16string number = Decimal(static_cast<uint32_t>(index));
    const std::u16string section = Decimal(int32_t{symbol.section});
    const std::u16string section_name = table.SectionName(symbol.section);
    const std::u16string type_name = SymbolTypeName(symbol.type);
    const std::u16string class_name = StorageClassName(symbol.storage_class);
    const std::u16string aux_count = Decimal(uint32_t{symbol.aux_count});
    const HexText value = Hex8Text(symbol.value), type = Hex4Text(symbol.type),
                  storage_class = HexText(symbol.storage_class, 8, 2);
    if (!failures.Emit(
            sink,
            std::array<CellView, 12>{number, u"符号", name, value, section, section_name, type,
                                     type_name, storage_class, class_name, aux_count, notes},
            result) ||
        record.cut) {
      return result;
    }
    ++index;
    const uint64_t aux_rows = std::min<uint64_t>({symbol.aux_count, left, in_file - index});
    const AuxFormat format = FormatOf(symbol);
    for (uint64_t k = 0; k < aux_rows; ++k, ++index) {
      const Record aux = table.Read(index);
      std::u16string text;
      if (format != AuxFormat::kFile) {
        text = AuxText(format, aux.bytes);
      } else if (k == 0) {
        text = u"FileName=" + table.FileName(index, aux_rows);
      } else {
        text = u"FileName（续）";
      }
      const std::u16string aux_number = Decimal(static_cast<uint32_t>(index));
      if (!failures.Emit(sink,
                         std::array<CellView, 12>{aux_number, u"辅助", text, u"", u"", u"", u"",
                                                  u"", u"", u"", u"", aux.cut ? kCutNotice : u""},
                         result) ||
          aux.cut) {
        return result;
      }
    }
  }
  return result;
}

}  // namespace orv
