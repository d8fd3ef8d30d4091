/*
 * Digests a buffer in one call and spells a digest as text, two digits a byte.
 */
#include "image/digest.h"

namespace orv {

std::u16string LowerHex(const DigestValue& value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string text;
  text.reserve(value.size * 2);
  for (size_t i = 0; i < value.size; ++i) {
    // The high half goes first, so byte 0x0A gives "0a".
    text += kDigits[value.bytes[i] >> 4];
    text += kDigits[value.bytes[i] & 15];
  }
  return text;
}

DigestValue DigestOf(DigestKind kind, const uint8_t* data, size_t size) {
  Digest digest(kind);
  digest.Update(data, size);
  return digest.Finish();
}

}  // namespace orv
