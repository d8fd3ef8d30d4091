/*
 * Turns reads by RVA into file reads or zeros, one stretch at a time. Both loops ask PlaceOf for
 * the stretch at the current position, take what it covers and go on behind it; the remembered
 * stretch spares repeated map look-ups.
 */
#include "image/mapped_reader.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

constexpr uint64_t kTop = uint64_t{1} << 32;

}  // namespace

MappedPlace MappedReader::PlaceOf(uint32_t rva) {
  if (rva < start_ || rva - start_ >= last_.run) {
    start_ = rva;
    last_ = map_.Place(rva);
    return last_;
  }
  const uint32_t into = rva - start_;
  // If a file stretch found at 0x1000 has offset 0x400, RVA 0x1010 gives 0x410, with 0x10 less
  // left to run.
  return {last_.kind, last_.kind == MappedPlace::kFile ? last_.offset + into : 0, last_.run - into};
}

Translated<uint32_t> MappedReader::OffsetOf(uint32_t rva) {
  const MappedPlace place = PlaceOf(rva);
  if (place.kind != MappedPlace::kFile) return {0, false};
  return {place.offset, true};
}

size_t MappedReader::ReadAt(uint64_t rva, uint8_t* out, size_t size) {
  size_t done = 0;
  // The sum is 64-bit, so it reaches 2^32 instead of wrapping to RVA 0.
  while (done < size && rva + done < kTop) {
    const MappedPlace place = PlaceOf(static_cast<uint32_t>(rva + done));
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, place.run));
    if (place.kind == MappedPlace::kNone) break;
    if (place.kind == MappedPlace::kZeros) {
      std::memset(out + done, 0, want);
      done += want;
      continue;
    }
    const size_t got = file_.ReadAt(place.offset, out + done, want);
    done += got;
    if (got < want) break;
  }
  return done;
}

uint64_t MappedReader::FileBacked(uint32_t rva, uint64_t limit) {
  const uint64_t file_size = file_.Size();
  uint64_t held = 0;
  while (held < limit && rva + held < kTop) {
    const MappedPlace place = PlaceOf(static_cast<uint32_t>(rva + held));
    if (place.kind != MappedPlace::kFile) break;
    const uint64_t want = std::min(limit - held, place.run);
    // An offset past the file's end counts as 0 bytes; the unsigned subtraction would wrap.
    const uint64_t in_file = place.offset < file_size ? file_size - place.offset : 0;
    held += std::min(want, in_file);
    if (in_file < want) break;
  }
  return held;
}

}  // namespace orv
