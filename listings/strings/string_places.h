// Where a string of the file lies, in the words of the strings table: inside a resource
// entry's data the resource as the resource table names it (VERSION/1/0409), in the
// certificate table 证书表, in a section's raw data the section's name, in the headers
// 首部, past everything the headers describe 附加数据 (the overlay); nothing where none
// of these holds the byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/holder_index.h"
#include "image/image_context.h"
#include "listings/row_sink.h"

namespace orv {

inline constexpr char16_t kHeaderPlace[] = u"首部";
inline constexpr char16_t kCertificatePlace[] = u"证书表";
inline constexpr char16_t kOverlayPlace[] = u"附加数据";

class StringPlaces {
 public:
  // Walks the resource tree and reads the certificate directory and the overlay's start.
  explicit StringPlaces(ImageContext& image);

  // The place of the byte at `offset`, which the address map translated to an RVA when
  // `mapped` is set; valid until the next call.
  CellView At(uint64_t offset, bool mapped);

 private:
  // The first of the ranges [start, end) (by index) that holds each byte.
  void Index(const std::vector<std::pair<uint64_t, uint64_t>>& ranges);

  AddressMap& map_;
  std::vector<std::u16string> names_;  // of the resources, then the certificate table
  HolderIndex holders_;                // by names_' index
  std::vector<std::optional<std::u16string>> section_names_;
  std::optional<uint64_t> overlay_;
};

}  // namespace orv
