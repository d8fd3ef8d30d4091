// Typed addresses of two images and what the address calculator shows for each, with
// its out-of-range notices: the address map, the dump's conversions and the calculator
// window run this one table.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "image/address_conversion.h"

namespace orv::test {

// Both images have e_lfanew 0x80, .text, .rdata and .data at RVA 0x1000, 0x3000 and
// 0x4000 (file offsets 0x400, 0x2000 and 0x2800), and no section for file offset 0x3000.
enum class CaseImage {
  kPe32,      // image base 0x10000000
  kPe32Plus,  // image base 0x00007FF712340000
};
std::vector<uint8_t> CaseImageBytes(CaseImage image);
uint64_t CaseImageBase(CaseImage image);

struct AddressCase {
  CaseImage image;
  AddressKind kind;
  const char* typed;
  // As the calculator shows them: a VA of a PE32+ image with sixteen digits.
  const char* va;
  const char* rva;
  const char* offset;
  const char* location;  // UTF-8
  int notices;           // one for each failed translation
  // Read as the windows read it, where the command line refuses the text or the value
  // (a PE32+ VA whose RVA needs more than 32 bits) or reads another value: a character
  // other than 0-9 and A-F is the digit 0, and only the last digits that the address
  // holds count.
  bool windows_only;
};
const std::vector<AddressCase>& AddressCases();

// The image, the kind of address and the text typed, for test output.
void PrintTo(const AddressCase& c, std::ostream* out);

}  // namespace orv::test
