// What the fingerprint tests ask of a listing: its rows on an image held in memory, or its
// figures (the first cell of each row keyed to the second), and the MD5 of a text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/digest.h"
#include "image/file_reader.h"
#include "image/text.h"
#include "listings/row_sink.h"
#include "tests/support/recording_list.h"

namespace orv::test {

using Rows = std::vector<std::vector<std::string>>;
using RowListing = ListingResult (*)(ImageContext&, RowSink&);

inline Rows Listed(const std::vector<uint8_t>& bytes, RowListing listing) {
  MemoryReader reader(bytes);
  ImageContext image(reader);
  RecordingSink sink;
  listing(image, sink);
  return sink.Utf8();
}

inline std::map<std::string, std::string> Figures(const std::vector<uint8_t>& bytes,
                                                  RowListing listing) {
  std::map<std::string, std::string> figures;
  for (const auto& row : Listed(bytes, listing)) figures[row[0]] = row[1];
  return figures;
}

inline std::string Md5Of(const std::string& text) {
  return ToUtf8(LowerHex(
      DigestOf(DigestKind::kMd5, reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

}  // namespace orv::test
