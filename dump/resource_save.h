// --resource-data: one resource's bytes, or an icon or cursor group as an .ico or .cur
// file, written to the output in blocks.
#pragma once

#include <ostream>
#include <string_view>

#include "image/file_reader.h"
#include "listings/resources/resource_data.h"

namespace orv {

// Writes the chosen resource of the image to `out`; says on `err` when the image has
// none, and each notice of what the save met. Returns a dump exit status.
int SaveResourceData(FileReader& source, std::string_view display_name,
                     const ResourceChoice& choice, std::ostream& out, std::ostream& err);

}  // namespace orv
