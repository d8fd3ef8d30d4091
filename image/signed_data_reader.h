// The platform's half of ParseSignedData: one SignedData blob, without what is nested in
// it. openssl_signed_data.cpp natively, crypt32_signed_data.cpp in the Windows builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/signed_data.h"

namespace orv {

// Fills `info` but for its nesting and cuts (or sets its error alone), and hands back the
// values of its nested-signature attributes, each a whole SignedData blob.
void ReadOneSignedData(const uint8_t* data, size_t size, SignatureInfo& info,
                       std::vector<std::vector<uint8_t>>& nested);

}  // namespace orv
