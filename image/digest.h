// The message digests of the fingerprints, from the platform's own cryptography: OpenSSL's
// EVP natively, CNG in the Windows builds. Both give the same bytes; nothing here is ours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orv {

enum class DigestKind { kMd5, kSha1, kSha256 };

struct DigestValue {
  std::array<uint8_t, 32> bytes{};
  size_t size = 0;
};

// One digest being computed: fed any number of times, finished once.
class Digest {
 public:
  explicit Digest(DigestKind kind);  // throws std::runtime_error when the platform has none
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Update(const uint8_t* data, size_t size);
  // The digest of everything fed so far; the object goes on taking bytes.
  DigestValue Peek() const;
  // The digest of everything fed; the object takes no more bytes afterwards.
  DigestValue Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Lower-case hexadecimal, as md5sum and its kin print digests.
std::u16string LowerHex(const DigestValue& value);

// The digest of `size` bytes at once.
DigestValue DigestOf(DigestKind kind, const uint8_t* data, size_t size);

}  // namespace orv
