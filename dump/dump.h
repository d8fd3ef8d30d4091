// The dump tool's work on one image: the tables of the registry that the options choose,
// as text or as one JSON object per line, streamed to an output stream.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "base/exit_status.h"
#include "image/file_reader.h"
#include "image/header_summary.h"
#include "image/running_module.h"
#include "listings/table_registry.h"

namespace orv {

inline constexpr uint64_t kDefaultMaxRows = 1000000;
// A file's dump prints no row once its output has passed this many bytes for each byte
// of the file, plus the floor: a name or a text that many entries share must not print
// once for each of them.
inline constexpr uint64_t kOutputPerFileByte = 16;
inline constexpr uint64_t kOutputFloor = uint64_t{64} << 20;

struct DumpOptions {
  TableSet tables = TableSet::Default();
  bool json = false;
  // Rows printed for one file, table after table in the registry's order (sections,
  // descriptors and thunks, exports, then the header fields, directories, delay-load
  // descriptors and their thunks), before the dump of that file stops. The descriptors
  // and thunks count as they are written: in text every descriptor, then the thunks; in
  // JSON each descriptor followed by its thunks.
  uint64_t max_rows = kDefaultMaxRows;
  // What the listings that take options read: --min-length, --strings-unicode.
  ListingOptions listing;
};

// Dumps one image read through `file`; `display_name` names it in the output. Messages
// go to `err`. Returns the exit status for this file; kDumpWriteError as soon as `out`
// has failed, when nothing more is read. Once the output has passed kOutputPerFileByte
// times the file's size and kOutputFloor, the table is cut as at the row limit, with
// kDumpTruncated. However its tables lie, in text or JSON, it reads at most 8 times the
// bytes it prints, plus the headers up to the end of the section table and 1 MiB: the
// export name search's budget of 512 KiB and the 256 KiB of whole blocks that its
// BlockCacheReader fetches before the reads have earned them. Past those, each read asks
// for a piece that a row prints, and the cache fetches a few times what is asked.
int DumpImage(FileReader& file, std::string_view display_name, const DumpOptions& options,
              std::ostream& out, std::ostream& err);

// The same for a module of a running process, read from its memory at its base (the
// mapped layout), with the tables that read it beside its file.
int DumpModuleImage(RunningModule& module, std::string_view display_name,
                    const DumpOptions& options, std::ostream& out, std::ostream& err);

// Whether the header checks passed; when they did not, writes the message that names the
// signature missing to `err`.
bool ReportSignatureCheck(const HeaderSummary& summary, std::u16string_view display_name,
                          std::ostream& err);

}  // namespace orv
