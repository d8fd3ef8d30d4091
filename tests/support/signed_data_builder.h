// PKCS#7 SignedData in the shape that code signing gives it, made with OpenSSL for the
// native tests and the fuzzer's seeds: SpcIndirectDataContent with its digest, a signer
// certificate, counter-signatures and nested signatures. The signature values are left
// empty: nothing here is verified.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pe_builder.h"

namespace orv::test {

struct SignedDataSpec {
  std::string digest_oid = "2.16.840.1.101.3.4.2.1";  // SHA-256
  std::vector<uint8_t> digest = std::vector<uint8_t>(32, 0xAB);
  // The signer certificate's subject (and issuer: it signs itself), a UTF-8 common name.
  std::string common_name = "Orvaldin Test";
  long serial = 0x1234;
  // ASN.1 times, "YYYYMMDDHHMMSSZ".
  std::string not_before = "20250101000000Z";
  std::string not_after = "20350101000000Z";
  bool with_certificate = true;
  // The signer's own signingTime among its authenticated attributes, when not empty.
  std::string signing_time;
  // A PKCS#9 counter-signature whose signingTime is this, when not empty.
  std::string counter_signing_time;
  // Empty SEQUENCEs before it among the attribute's values.
  size_t empty_counter_values = 0;
  // An RFC 3161 time-stamp token whose TSTInfo's genTime is this, when not empty: CMS
  // signed data whose certificates hold an attribute certificate ([1]), as Microsoft's
  // authority's do, and no signer (nothing here is verified).
  std::string time_stamp_time;
  // Whole SignedData blobs, each a value of the nested-signature attribute.
  std::vector<std::vector<uint8_t>> nested;
};

std::vector<uint8_t> BuildSignedData(const SignedDataSpec& spec);

// Pads the image to 8 bytes and appends one WIN_CERTIFICATE (revision 2.0, `type`)
// holding `blob`, the certificate table pointing at it.
void AppendCertificate(PeBuilder& image, const std::vector<uint8_t>& blob, uint16_t type = 2);

// The image's linear Authenticode SHA-256 once its certificate table is appended, for a
// signature that covers it.
std::vector<uint8_t> Sha256ToSign(const PeBuilder& image);

}  // namespace orv::test
