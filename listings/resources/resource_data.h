// Saving one resource's bytes: as the file holds them, or for an icon or cursor group, as
// an .ico or .cur file made of the group and the images it names. The bytes go out in
// blocks, so that no resource is held in memory whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image_context.h"
#include "listings/resources/icon_group.h"
#include "listings/resources/resource_tree.h"

namespace orv {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False when the bytes could not be written: the save ends.
  virtual bool Write(const uint8_t* data, size_t size) = 0;
};

// A resource chosen by the texts of its cells: its type ("GROUP_ICON", a named type, or
// a number), its name, and its language (the LANGID's four hexadecimal digits, or a name).
struct ResourceChoice {
  std::u16string type;
  std::u16string name;
  std::u16string language;
};

// "TYPE/NAME/LANG"; nothing when a part is missing or empty.
std::optional<ResourceChoice> ParseResourceChoice(std::string_view text);

struct SaveOutcome {
  enum Result { kSaved, kNotFound, kWriteFailed, kRefused } result = kNotFound;
  // kRefused: why nothing was written.
  std::u16string reason;
  uint32_t notices = 0;  // FormatNotice bits
  uint64_t failed_translations = 0;
};

// Writes the chosen resource to `sink`: a GROUP_ICON as an .ico file, a GROUP_CURSOR as a
// .cur file (6-byte header, 16-byte entries each ending in its image's file offset, then
// the images, in the group's order, each the ICON or CURSOR resource of its id in the
// group's language, else in the first language that has it; a cursor's image without its
// hotspot, which moves into its entry), anything else as its bytes, those past the end of
// the file as zeros (kNoticeResourceZeroFilled). A group whose image is not all in the
// file, or whose file would pass 4 GiB, is refused before anything is written.
SaveOutcome SaveResource(ImageContext& image, const ResourceChoice& choice, ByteSink& sink);
// The same for an entry that a walk of `image` gave.
SaveOutcome SaveResourceEntry(ImageContext& image, const ResourceEntry& entry, ByteSink& sink);

// The ICON or CURSOR resource of a group's member: its id in the group's language, else
// in the first language that has it.
struct GroupImage {
  bool found = false;
  uint32_t data_rva = 0;
  uint32_t size = 0;
  uint32_t language = 0;
};
// The images of `members`, found in one walk of the tree; kNoticeGroupMemberMissing
// in `walk` for one that no resource holds.
std::vector<GroupImage> FindGroupImages(ImageContext& image, bool cursor, uint32_t language,
                                        const std::vector<GroupMember>& members,
                                        ListingResult& walk);

}  // namespace orv
