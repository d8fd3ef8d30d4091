// The rows of the manifests: each MANIFEST resource's encoding, the execution level it
// requests, and its text line by line.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/resources/manifest.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 3> kManifestColumns;

// Rows of resource (name/language), key and value: "encoding" (UTF-8, UTF-8 BOM,
// UTF-16LE BOM or UTF-16BE BOM), "requestedExecutionLevel" and "uiAccess" as the text
// says them (empty when it does not), then one row per line of the text, keyed by its
// number.
ListingResult ListManifests(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kManifestTable = RowsTable("manifest", kManifestColumns, ListManifests);

// The three rows of key and value that come before a manifest's lines.
std::array<std::array<CellView, 2>, 3> ManifestFieldRows(const Manifest& manifest);

}  // namespace orv
