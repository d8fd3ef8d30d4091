// The digests of the Windows builds: CNG.
#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

#include "image/digest.h"

namespace orv {

namespace {

// One provider per algorithm for the whole process: opening one is slow, and a provider
// may make hashes on any number of threads at once.
BCRYPT_ALG_HANDLE Provider(DigestKind kind) {
  struct Providers {
    BCRYPT_ALG_HANDLE handles[3] = {};
    Providers() {
      const wchar_t* names[3] = {BCRYPT_MD5_ALGORITHM, BCRYPT_SHA1_ALGORITHM,
                                 BCRYPT_SHA256_ALGORITHM};
      for (size_t i = 0; i < 3; ++i) {
        if (BCryptOpenAlgorithmProvider(&handles[i], names[i], nullptr, 0) < 0) {
          handles[i] = nullptr;
        }
      }
    }
    ~Providers() {
      for (BCRYPT_ALG_HANDLE handle : handles) {
        if (handle != nullptr) BCryptCloseAlgorithmProvider(handle, 0);
      }
    }
  };
  static const Providers providers;
  return providers.handles[static_cast<size_t>(kind)];
}

}  // namespace

struct Digest::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
};

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>()) {
  BCRYPT_ALG_HANDLE provider = Provider(kind);
  if (provider == nullptr ||
      BCryptCreateHash(provider, &state_->hash, nullptr, 0, nullptr, 0, 0) < 0) {
    state_->hash = nullptr;
    throw std::runtime_error("CNG has no such digest");
  }
}

Digest::~Digest() = default;

void Digest::Update(const uint8_t* data, size_t size) {
  while (size > 0) {
    const ULONG part = static_cast<ULONG>(std::min<size_t>(size, 0x40000000));
    // CNG does not write the input; its parameter is merely not const.
    if (BCryptHashData(state_->hash, const_cast<PUCHAR>(data), part, 0) < 0) {
      throw std::runtime_error("CNG's digest failed");
    }
    data += part;
    size -= part;
  }
}

namespace {

DigestValue FinishHash(BCRYPT_HASH_HANDLE hash) {
  DigestValue value;
  DWORD length = 0;
  ULONG written = 0;
  if (BCryptGetProperty(hash, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length,
                        &written, 0) < 0 ||
      length > value.bytes.size() || BCryptFinishHash(hash, value.bytes.data(), length, 0) < 0) {
    throw std::runtime_error("CNG's digest failed");
  }
  value.size = length;
  return value;
}

}  // namespace

DigestValue Digest::Peek() const {
  State copy;
  if (BCryptDuplicateHash(state_->hash, &copy.hash, nullptr, 0, 0) < 0) {
    copy.hash = nullptr;
    throw std::runtime_error("CNG's digest failed");
  }
  return FinishHash(copy.hash);
}

DigestValue Digest::Finish() {
  return FinishHash(state_->hash);
}

}  // namespace orv
