#include "tests/support/address_cases.h"

#include "tests/support/pe_builder.h"

namespace orv::test {

std::vector<uint8_t> CaseImageBytes(CaseImage image) {
  PeBuilder pe = image == CaseImage::kPe32Plus ? PeBuilder::Pe32Plus(0x2A00) : PeBuilder(0x2A00);
  if (image == CaseImage::kPe32Plus) {
    pe.SetImageBase64(CaseImageBase(image));
  } else {
    pe.SetImageBase(static_cast<uint32_t>(CaseImageBase(image)));
  }
  pe.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x0400);
  pe.AddSection(".rdata", 0x0800, 0x3000, 0x0800, 0x2000);
  pe.AddSection(".data", 0x1300, 0x4000, 0x0200, 0x2800);
  return pe.Bytes();
}

uint64_t CaseImageBase(CaseImage image) {
  return image == CaseImage::kPe32Plus ? 0x00007FF712340000 : 0x10000000;
}

const std::vector<AddressCase>& AddressCases() {
  constexpr CaseImage k32 = CaseImage::kPe32;
  constexpr CaseImage k64 = CaseImage::kPe32Plus;
  constexpr AddressKind kVa = AddressKind::kVa;
  constexpr AddressKind kRva = AddressKind::kRva;
  constexpr AddressKind kOffset = AddressKind::kOffset;
  static const std::vector<AddressCase> cases = {
      {k32, kRva, "1050", "10001050", "00001050", "00000450", ".text", 0, false},
      // To the windows the leading 0 and the x are digits 0, to the command line a prefix.
      {k32, kVa, "0x10001050", "10001050", "00001050", "00000450", ".text", 0, false},
      {k32, kOffset, "450", "10001050", "00001050", "00000450", ".text", 0, false},
      {k32, kRva, "0", "10000000", "00000000", "00000000", "IMAGE_DOS_HEADER", 0, false},
      {k32, kRva, "10", "10000010", "00000010", "00000010", "IMAGE_DOS_HEADER", 0, false},
      {k32, kOffset, "2850", "10004050", "00004050", "00002850", ".data", 0, false},
      {k32, kRva, "23456789", "33456789", "23456789", "00000000", "无法定位地址", 1, false},
      // Both translations of an offset walk the table, so the notice comes twice.
      {k32, kOffset, "3000", "00000000", "F0000000", "00003000", "无法定位地址", 2, false},
      {k32, kVa, "0FF00000", "0FF00000", "FFF00000", "00000000", "无法定位地址", 1, false},
      // Named by its virtual size, but past the raw data: no offset.
      {k32, kVa, "10004300", "10004300", "00004300", "00000000", ".data", 1, false},
      {k32, kRva, "", "10000000", "00000000", "00000000", "IMAGE_DOS_HEADER", 0, true},
      {k32, kRva, "ff", "10000000", "00000000", "00000000", "IMAGE_DOS_HEADER", 0, true},
      {k32, kRva, "1g", "10000010", "00000010", "00000010", "IMAGE_DOS_HEADER", 0, true},
      // A PE32 image's VA, and every RVA and offset, keep the last eight digits.
      {k32, kRva, "123456789", "33456789", "23456789", "00000000", "无法定位地址", 1, true},
      {k32, kVa, "FF10001050", "10001050", "00001050", "00000450", ".text", 0, true},

      // A PE32+ image's VA has sixteen digits both ways.
      {k64, kVa, "7FF712341050", "00007FF712341050", "00001050", "00000450", ".text", 0, false},
      {k64, kVa, "0x00007FF712341050", "00007FF712341050", "00001050", "00000450", ".text", 0,
       false},
      {k64, kRva, "3010", "00007FF712343010", "00003010", "00002010", ".rdata", 0, false},
      {k64, kOffset, "2850", "00007FF712344050", "00004050", "00002850", ".data", 0, false},
      {k64, kOffset, "3000", "0000000000000000", "EDCC0000", "00003000", "无法定位地址", 2, false},
      // An RVA needs more than 32 bits, below the base or far above it, even where its
      // low half would fit: out of range, and refused by the command line.
      {k64, kVa, "12341050", "0000000012341050", "00001050", "00000000", "无法定位地址", 1, true},
      {k64, kVa, "17FF712341050", "00017FF712341050", "00001050", "00000000", "无法定位地址", 1,
       true},
      // The last sixteen digits of a VA count, the last eight of an RVA.
      {k64, kVa, "ABCD00007FF712343010", "00007FF712343010", "00003010", "00002010", ".rdata", 0,
       true},
      {k64, kRva, "FF00004050", "00007FF712344050", "00004050", "00002850", ".data", 0, true},
  };
  return cases;
}

void PrintTo(const AddressCase& c, std::ostream* out) {
  const char* kind = c.kind == AddressKind::kVa    ? "VA"
                     : c.kind == AddressKind::kRva ? "RVA"
                                                   : "offset";
  *out << (c.image == CaseImage::kPe32Plus ? "PE32+ " : "PE32 ") << kind << " '" << c.typed << "'";
}

}  // namespace orv::test
