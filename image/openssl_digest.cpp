// The digests of the native build: OpenSSL's EVP.
#include <openssl/evp.h>

#include <stdexcept>

#include "image/digest.h"

namespace orv {

// Owning the context here means a throw in the constructor still frees it, because state_ is
// already built by then. EVP_MD_CTX_free accepts null.
struct Digest::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
};

namespace {

const EVP_MD* Algorithm(DigestKind kind) {
  switch (kind) {
    case DigestKind::kMd5:
      return EVP_md5();
    case DigestKind::kSha1:
      return EVP_sha1();
    case DigestKind::kSha256:
      // Leaves the switch so that the return after it also serves a value outside the enumerators.
      break;
  }
  return EVP_sha256();
}

}  // namespace

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr ||
      EVP_DigestInit_ex(state_->context, Algorithm(kind), nullptr) != 1) {
    throw std::runtime_error("OpenSSL has no such digest");
  }
}

Digest::~Digest() = default;

void Digest::Update(const uint8_t* data, size_t size) {
  // An empty update never reaches the library, so data may be null when size is 0.
  if (size > 0 && EVP_DigestUpdate(state_->context, data, size) != 1) {
    throw std::runtime_error("OpenSSL's digest failed");
  }
}

// Finalizes a duplicate, because finalizing ends a context; the running digest can still take more
// Update calls.
DigestValue Digest::Peek() const {
  State copy;
  copy.context = EVP_MD_CTX_new();
  if (copy.context == nullptr || EVP_MD_CTX_copy_ex(copy.context, state_->context) != 1) {
    throw std::runtime_error("OpenSSL's digest failed");
  }
  DigestValue value;
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(copy.context, value.bytes.data(), &size) != 1) {
    throw std::runtime_error("OpenSSL's digest failed");
  }
  value.size = size;
  return value;
}

// Finalizes the running context itself, so no Update, Peek or Finish may follow.
DigestValue Digest::Finish() {
  DigestValue value;
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state_->context, value.bytes.data(), &size) != 1) {
    throw std::runtime_error("OpenSSL's digest failed");
  }
  value.size = size;
  return value;
}

}  // namespace orv
