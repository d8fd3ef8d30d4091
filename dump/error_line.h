// The JSON Lines answer of a file that has no dump, so that a reader of the lines can
// tell it from a file that was never asked for.
#pragma once

#include <ostream>
#include <string_view>

namespace orv {

// Writes {"file":FILE,"error":ERROR} and a line end.
void WriteErrorLine(std::ostream& out, std::u16string_view file, std::u16string_view error);

}  // namespace orv
