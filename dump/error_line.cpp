#include "error_line.h"

#include "listings/json_writer.h"

namespace orv {

void WriteErrorLine(std::ostream& out, std::u16string_view file, std::u16string_view error) {
  {
    JsonWriter writer(out);
    writer.BeginObject();
    writer.Key("file");
    writer.String(file);
    writer.Key("error");
    writer.String(error);
    writer.EndObject();
  }
  out << '\n';
}

}  // namespace orv
