/*
 * Gathers the summary's notes, each text at the index of its field in kSummaryNoteFields.
 */
#include "listings/summary_notes.h"

#include "listings/directories/clr_listing.h"
#include "listings/directories/debug_listing.h"

namespace orv {

const std::array<HeaderField, 2> kSummaryNoteFields = {{
    {"Runtime", u"运行时:"},
    {"TimeDateStampNote", u"时间标志说明:"},
}};

SummaryNotes ReadSummaryNotes(ImageContext& image) {
  SummaryNotes notes;
  notes.texts[0] = DotNetText(image);
  // StampIsHash tests this text, so it stays empty without a repro entry.
  if (HasReproEntry(image)) notes.texts[1] = kReproStampText;
  return notes;
}

}  // namespace orv
