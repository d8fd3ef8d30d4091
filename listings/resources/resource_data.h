// Saving one resource's bytes: as the file holds them, or for an icon or cursor group, as
// an .ico or .cur file made of the group and the images it names. The bytes go out in
// blocks, so that no resource is held in memory whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/image_context.h"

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
  enum Result { kSaved, kNotFound, kWriteFailed } result = kNotFound;
  uint32_t notices = 0;  // FormatNotice bits
  uint64_t failed_translations = 0;
};

// Writes the chosen resource to `sink`: a GROUP_ICON as an .ico file, a GROUP_CURSOR as a
// .cur file (6-byte header, 16-byte entries each ending in its image's file offset, then
// the images, in the group's order, each the ICON or CURSOR resource of its id in the
// group's language, else in the first language that has it; a cursor's image without its
// hotspot, which moves into its entry), anything else as its bytes. Bytes past the end of
// the file are zeros (kNoticeResourceDataPastEnd).
SaveOutcome SaveResource(ImageContext& image, const ResourceChoice& choice, ByteSink& sink);

}  // namespace orv
