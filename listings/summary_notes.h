// What the header summary says after its sixteen values, for the main window and the dump
// alike: that the image is .NET, and that its TimeDateStamp is a hash, not a time.
#pragma once

#include <array>
#include <string>

#include "image/header_summary.h"
#include "image/image_context.h"
#include "listings/table_facts.h"

namespace orv {

// In the order in which the dump writes them; the i-th fills the main window's note field
// 1068 + i.
extern const std::array<HeaderField, 2> kSummaryNoteFields;

struct SummaryNotes {
  // ".NET v4.0.30319" for a .NET image, and kReproStampText for the TimeDateStamp of a
  // reproducible build; an empty text is no note and is not said.
  std::array<std::u16string, 2> texts;

  bool StampIsHash() const { return !texts[1].empty(); }
};

SummaryNotes ReadSummaryNotes(ImageContext& image);

// The header summary's sixteen values and these notes, as the dump's first table.
inline constexpr TableFacts kHeaderSummaryTable = {"headers", TableShape::kSummary, {}, {}};

}  // namespace orv
