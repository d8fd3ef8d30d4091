// Images with the loader's directories in the forms that no linker at hand writes, shared
// by the listings' tests and the fuzzer's seeds (which the peer comparisons also read).
#pragma once

#include <cstdint>

#include "tests/support/pe_builder.h"

namespace orv::test {

// Where LoaderImage puts things.
inline constexpr uint32_t kLoaderRdataRva = 0x2000;
inline constexpr uint32_t kLoaderRdataOffset = 0x600;
inline constexpr uint32_t kDebugEntries = 6;
inline constexpr uint32_t kTlsOffset = 0x300;           // in .rdata
inline constexpr uint32_t kTlsCallbacksOffset = 0x340;  // in .rdata
inline constexpr uint32_t kRelocationsOffset = 0x380;   // in .rdata
inline constexpr uint32_t kRelocationsSize = 28;
inline constexpr uint32_t kExceptionsOffset = 0x3B0;    // in .rdata
inline constexpr uint32_t kUnwindOffset = 0x3E0;        // in .rdata
inline constexpr uint32_t kBoundImportsOffset = 0x300;  // in the headers: offset and RVA

// .text at 0x1000 and .rdata at 0x2000 (file 0x600), whose start holds a debug directory
// of six entries: an RSDS CodeView record with a UTF-8 path, an NB10 one whose path runs
// to the end of its data without a terminator, a POGO entry with two records, a REPRO
// hash of 32 bytes, EX_DLLCHARACTERISTICS 0x41 and an entry of type 99; a TLS directory
// at kTlsOffset whose template lies in .text and whose two callbacks, 0x1000 and 0x1040,
// are at kTlsCallbacksOffset; two relocation blocks at kRelocationsOffset; three x64
// function entries at kExceptionsOffset, their unwind records at kUnwindOffset; bound
// imports of two modules in the headers at kBoundImportsOffset; a load configuration at
// the newest layout at kLoadConfigOffset, with its SafeSEH and CFG tables after it; a
// CLR header at kClrOffset with a metadata root of five streams; three WIN_CERTIFICATE
// entries at kCertificatesOffset.
PeBuilder LoaderImage(bool pe32_plus);

// Where the load configuration's fields lie from its start, at the newest layout.
struct LoadConfigPlaces {
  uint32_t size;  // of the newest layout
  uint32_t security_cookie, se_handler_table, guard_cf_function_table, guard_flags,
      chpe_metadata_pointer;
};
const LoadConfigPlaces& LoadConfigPlacesOf(bool pe32_plus);
inline constexpr uint32_t kLoadConfigOffset = 0x400;  // the start of .text, RVA 0x1000
// The CLR header, in .text (RVA 0x1190), and its metadata root, in the headers, where
// offset and RVA are one.
inline constexpr uint32_t kClrOffset = 0x590;
inline constexpr uint32_t kMetadataOffset = 0x350;
inline constexpr uint32_t kMetadataSize = 0x6C;
inline constexpr uint32_t kCertificatesOffset = 0x5D8;  // a file offset, in .text
inline constexpr uint32_t kCertificatesSize = 0x28;

}  // namespace orv::test
