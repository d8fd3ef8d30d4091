/*
 * Prints digests as lower-case hex and wraps the incremental Digest in a single call for whole
 * buffers.
 */
#include "image/digest.h"

#include "image/text.h"

namespace orv {

std::u16string LowerHex(const DigestValue& value) {
  return LowerHexBytes(value.bytes.data(), value.size);
}

DigestValue DigestOf(DigestKind kind, const uint8_t* data, size_t size) {
  Digest digest(kind);
  digest.Update(data, size);
  return digest.Finish();
}

}  // namespace orv
