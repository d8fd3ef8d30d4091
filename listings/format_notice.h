// What a listing met in the file's own structures that the user should hear of: each kind
// is said once, after the rows, by the windows in a notice and by the dump on stderr.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image_context.h"

namespace orv {

enum FormatNotice : uint32_t {
  kNoticeResourceLoop = 1u << 0,         // an entry pointed back to a walked directory
  kNoticeResourceDepth = 1u << 1,        // a directory below the third level
  kNoticeResourceEntriesCut = 1u << 2,   // entries counted past the directory or the file
  kNoticeResourceNameCut = 1u << 3,      // a name longer than its data
  kNoticeResourceDataPastEnd = 1u << 4,  // a data entry or its bytes past the end of the file
  kNoticeVersionBlockCut = 1u << 5,      // a version block of wLength 0 or past its parent
  kNoticeVersionValueCut = 1u << 6,      // a version value longer than its block
  kNoticeManifestCut = 1u << 7,          // a manifest longer than the part that is read
  kNoticeStringCut = 1u << 8,            // a string table's string past the block's data
  kNoticeGroupCut = 1u << 9,             // an icon group's entries past its data
  kNoticeGroupMemberMissing = 1u << 10,  // an icon group's image that no resource holds
  kNoticeDebugEntriesPassed = 1u << 11,  // a search of the debug directory ended at its bound
  kNoticeMapRangesCut = 1u << 12,        // more entries than the file map takes
  kNoticeResourceZeroFilled = 1u << 13,  // saved bytes past the end of the file, as zeros
  kNoticeResourceReadsCut = 1u << 14,    // the data read for one listing passed its budget
  kNoticeSectionFiguresCut = 1u << 15,   // sections past the budget of their figures
  kNoticeDocumentFormCut = 1u << 16,     // an Authenticode document that hashes bytes again
};
inline constexpr uint32_t kFormatNoticeCount = 17;

// The notices that say a listing ended before its table did: the dump's output is
// truncated, as at the row bound.
inline constexpr uint32_t kTruncatingNotices = kNoticeResourceReadsCut | kNoticeSectionFiguresCut;

// The text of one notice bit; null for a bit that is none.
const char16_t* FormatNoticeText(uint32_t notice);
// The texts of the bits set in `notices`, in the order of the bits.
std::vector<const char16_t*> FormatNoticeTexts(uint32_t notices);

// How much of the section table to tell was read, when its headers ran past the end of
// the file: a listing's `listed` cut, or else the address map's. Nothing for a file
// without a PE header, which has no section table to run anywhere.
SectionTableCut SectionTableNotice(const ImageContext& image, const SectionTableCut& listed = {});

}  // namespace orv
