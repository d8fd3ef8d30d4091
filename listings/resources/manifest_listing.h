// The rows of the manifests: each MANIFEST resource's encoding, the execution level it
// requests, and its text line by line.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 3> kManifestColumns;

// The first kMaxManifestSize bytes of a manifest are read (kNoticeManifestCut past them).
inline constexpr size_t kMaxManifestSize = size_t{1} << 20;

// Rows of resource (name/language), key and value: "encoding" (UTF-8, UTF-8 BOM,
// UTF-16LE BOM or UTF-16BE BOM), "requestedExecutionLevel" and "uiAccess" as the text
// says them (empty when it does not), then one row per line of the text, keyed by its
// number.
ListingResult ListManifests(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kManifestTable = RowsTable("manifest", kManifestColumns, ListManifests);

// A manifest's bytes as text: UTF-16 after its byte order mark, else UTF-8 (a BOM left out).
std::u16string ManifestText(std::string_view bytes, std::u16string* encoding = nullptr);
// The value of `attribute` on the first requestedExecutionLevel element; empty for none.
std::u16string ExecutionLevelAttribute(std::u16string_view text, std::u16string_view attribute);

}  // namespace orv
