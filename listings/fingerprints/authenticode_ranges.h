// What the Authenticode hash covers of an image: the ranges it leaves out, the order of
// the signature format's own document, and the two digests of a form, fed in blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/digest.h"
#include "image/image_context.h"
#include "listings/byte_ranges.h"

namespace orv {

struct AuthenticodeLayout {
  // Left out of every form, in file order and apart: the CheckSum field, the certificate
  // table's directory entry (when NumberOfRvaAndSizes holds it) and the table itself.
  std::vector<ByteRange> excluded;
  // The document's ranges in its order, each within the file: the headers up to
  // SizeOfHeaders, the sections by PointerToRawData, then the rest but the table's length.
  std::vector<ByteRange> document;
  // The document's form is the linear one: its ranges run on from 0 without a gap or an
  // overlap up to bytes that are all left out.
  bool document_is_linear = false;
  // Its ranges run forward through the file, each at or past the end of the one before,
  // so that one reading in file order feeds it.
  bool document_runs_forward = false;
  // What it hashes, the left-out bytes counted.
  uint64_t document_bytes = 0;
  // A certificate table: no padded form.
  bool signed_image = false;
};
// `headers`: the section table as its walk reads it.
AuthenticodeLayout LayOutAuthenticode(ImageContext& image,
                                      const std::vector<IMAGE_SECTION_HEADER>& headers);
// What every form leaves out, as LayOutAuthenticode gives it.
std::vector<ByteRange> AuthenticodeExclusions(ImageContext& image);

// The ranges of [0, size) that `excluded` (in file order and apart) leaves: what a form
// needs to read of the file.
std::vector<ByteRange> RangesBeside(const std::vector<ByteRange>& excluded, uint64_t size);

// SHA-256 and SHA-1 of the bytes fed, but for the ranges left out.
class FormDigests {
 public:
  explicit FormDigests(const std::vector<ByteRange>& excluded) : excluded_(excluded) {}
  // The `size` bytes at `offset`.
  void Add(uint64_t offset, const uint8_t* data, size_t size);
  // The bytes of `ranges` of `file`, read in their order.
  void AddRanges(FileReader& file, const std::vector<ByteRange>& ranges);
  void AddZeros(size_t count);
  std::array<DigestValue, 2> Peek() const { return {sha256_.Peek(), sha1_.Peek()}; }
  std::array<DigestValue, 2> Finish() { return {sha256_.Finish(), sha1_.Finish()}; }

 private:
  void Feed(const uint8_t* data, size_t size) {
    sha256_.Update(data, size);
    sha1_.Update(data, size);
  }

  const std::vector<ByteRange>& excluded_;
  Digest sha256_{DigestKind::kSha256};
  Digest sha1_{DigestKind::kSha1};
};

// Hands a form the parts of the blocks, in file order, that lie in `ranges`, which run
// forward through the file.
class ForwardRanges {
 public:
  ForwardRanges(const std::vector<ByteRange>& ranges, FormDigests& digests)
      : ranges_(ranges), digests_(digests) {}
  void Add(uint64_t offset, const uint8_t* data, size_t size);

 private:
  const std::vector<ByteRange>& ranges_;
  FormDigests& digests_;
  size_t next_ = 0;
};

}  // namespace orv
