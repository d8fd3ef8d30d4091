// The image as the loader maps it, read by RVA: what every walk over a table in the image
// reads, so that a table reads the bytes that the loader would see there, whatever lies
// next to them in the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/address_map.h"
#include "image/file_reader.h"

namespace orv {

// A reader whose offsets are RVAs. Where the header area or a section's raw data holds an
// RVA, the file's bytes arrive from the offset that RvaToOffset gives; in a section's
// virtual tail zeros arrive; an RVA that nothing maps, the file's end, or 2^32 ends what
// arrives. Each stretch is translated on its own, so a read that runs out of one
// section's raw data goes on where the image goes on, not where the file does.
class MappedReader final : public FileReader {
 public:
  MappedReader(FileReader& file, AddressMap& map) : file_(file), map_(map) {}
  MappedReader(const MappedReader&) = delete;
  MappedReader& operator=(const MappedReader&) = delete;

  size_t ReadAt(uint64_t rva, uint8_t* out, size_t size) override;
  uint64_t Size() override { return uint64_t{1} << 32; }
  const FileError& ReadError() const override { return file_.ReadError(); }

  // How many bytes from `rva` on, at most `limit`, the file holds for the image: those of
  // the header area and of raw data, up to the end of the file. A virtual tail, an RVA that
  // nothing maps or 2^32 ends them. This is the bound of a count read from the file.
  uint64_t FileBacked(uint32_t rva, uint64_t limit);
  // The file offset of `rva`, as RvaToOffset gives it, from the stretch found last when it
  // holds the RVA: a walk asks for each record's offset at no cost.
  Translated<uint32_t> OffsetOf(uint32_t rva);

 private:
  // The place of `rva`: the stretch found last while it holds the RVA, as walks read on
  // through one section, else the map's answer, which becomes the stretch.
  MappedPlace PlaceOf(uint32_t rva);

  FileReader& file_;
  AddressMap& map_;
  // The stretch found last: [start_, start_ + last_.run), which maps as last_ says.
  uint32_t start_ = 0;
  MappedPlace last_;
};

}  // namespace orv
