/*
 * Turns an image's DOS and NT headers into sixteen display strings plus the raw image base and
 * time stamp. Reading and formatting are separate steps: one function fetches the headers and
 * hands them to the other, which tests the signatures and then formats. The label table and the
 * strings are matched by position alone, so both lists must change together.
 */
#include "header_summary.h"

#include "layout.h"
#include "text.h"

namespace orv {

const std::array<HeaderField, 16> kHeaderFields = {{
    {"AddressOfEntryPoint", u"入口点:"},
    {"ImageBase", u"镜像基址:"},
    {"SizeOfImage", u"镜像大小:"},
    {"BaseOfCode", u"代码基址:"},
    {"BaseOfData", u"数据基址:"},
    {"SectionAlignment", u"块对齐:"},
    {"FileAlignment", u"文件块对齐:"},
    {"Magic", u"标志字:"},
    {"Subsystem", u"子系统:"},
    {"NumberOfSections", u"区段数目:"},
    {"TimeDateStamp", u"日期时间标志:"},
    {"SizeOfHeaders", u"首部大小:"},
    {"Characteristics", u"特征值:"},
    {"CheckSum", u"校验和:"},
    {"SizeOfOptionalHeader", u"可选头大小:"},
    {"NumberOfRvaAndSizes", u"RVA数及大小:"},
}};

HeaderSummary ReadHeaderSummary(FileReader& file) {
  const IMAGE_DOS_HEADER dos = ReadDosHeader(file);
  // Without "MZ" the NT headers are not read at all.
  if (dos.e_magic != kDosSignature) return SummarizeHeaders(dos, NtHeaders());
  return SummarizeHeaders(dos, ReadNtHeaders(file, dos.e_lfanew));
}

HeaderSummary SummarizeHeaders(const IMAGE_DOS_HEADER& dos, const NtHeaders& nt) {
  HeaderSummary summary;
  // Tested before nt is looked at, since ReadHeaderSummary passes default NtHeaders when "MZ" is
  // missing.
  if (dos.e_magic != kDosSignature) {
    summary.check = SignatureCheck::kNoMz;
    return summary;
  }
  // Either early return leaves the texts empty and the numbers 0, so check must be consulted
  // first.
  if (nt.Signature() != kNtSignature) {
    summary.check = SignatureCheck::kNoPe;
    return summary;
  }
  const IMAGE_FILE_HEADER& f = nt.FileHeader();
  // Both optional headers name the shown fields alike; only ImageBase and BaseOfData differ.
  auto texts = [&f](const auto& o, std::u16string image_base, std::u16string base_of_data) {
    // A generic lambda, because o is a different struct type in each layout.
    return std::array<std::u16string, 16>{
        Hex8(o.AddressOfEntryPoint), std::move(image_base),   Hex8(o.SizeOfImage),
        Hex8(o.BaseOfCode),          std::move(base_of_data), Hex8(o.SectionAlignment),
        Hex8(o.FileAlignment),       Hex4(o.Magic),           Hex4(o.Subsystem),
        Hex4(f.NumberOfSections),    Hex8(f.TimeDateStamp),   Hex8(o.SizeOfHeaders),
        Hex4(f.Characteristics),     Hex8(o.CheckSum),        Hex4(f.SizeOfOptionalHeader),
        Hex8(o.NumberOfRvaAndSizes),
    };
  };
  summary.check = SignatureCheck::kOk;
  summary.pe32_plus = nt.IsPe32Plus();
  if (nt.IsPe32Plus()) {
    const IMAGE_OPTIONAL_HEADER64& o = nt.pe32_plus.OptionalHeader;
    // The empty text holds position 4 (kBaseOfDataField), so SectionAlignment stays at 5 in both
    // layouts.
    summary.texts = texts(o, Hex16(o.ImageBase), u"");
  } else {
    const IMAGE_OPTIONAL_HEADER32& o = nt.pe32.OptionalHeader;
    summary.texts = texts(o, Hex8(o.ImageBase), Hex8(o.BaseOfData));
  }
  summary.image_base = nt.ImageBase();
  summary.time_stamp = f.TimeDateStamp;
  return summary;
}

}  // namespace orv
