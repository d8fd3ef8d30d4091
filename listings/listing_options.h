// What the dump's command line sets for the listings that read more than the image:
// the rule of the strings table.
#pragma once

#include "listings/strings/string_scan.h"

namespace orv {

struct ListingOptions {
  StringRule strings;
};

}  // namespace orv
