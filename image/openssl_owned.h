// Ownership of OpenSSL's objects: a unique_ptr that frees with the object's own free
// function. Native builds only.
#pragma once

#include <openssl/asn1.h>

#include <memory>

namespace orv {

template <typename T, void (*Free)(T*)>
struct OpensslFreer {
  void operator()(T* value) const { Free(value); }
};
template <typename T, void (*Free)(T*)>
using OpensslOwned = std::unique_ptr<T, OpensslFreer<T, Free>>;

inline void FreeAnySequence(ASN1_SEQUENCE_ANY* sequence) {
  sk_ASN1_TYPE_pop_free(sequence, ASN1_TYPE_free);
}

}  // namespace orv
