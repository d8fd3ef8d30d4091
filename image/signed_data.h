// What a signature in the certificate table holds: the PKCS#7 signed data of a
// WIN_CERTIFICATE, read by the platform's own cryptography (OpenSSL natively, crypt32 in
// the Windows builds). Both fill the same fields, and the texts are made here from them,
// so that both builds show the same cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// Signatures nested deeper than this are not read: the deepest one read says so.
inline constexpr int kMaxSignatureNesting = 8;
// At most this many signatures from one WIN_CERTIFICATE, nested ones included.
inline constexpr size_t kMaxSignatures = 64;
// At most this many bytes of signed data are decoded: a real signature takes kilobytes,
// and a decoder's structures can take fifty times the bytes they come from.
inline constexpr size_t kMaxSignedData = size_t{1} << 20;
// At most this many values of the counter-signature and time-stamp attributes of one
// signer are decoded in search of a time; a real signer has one.
inline constexpr int kMaxTimeValuesTried = 8;

// One attribute of a distinguished name: its object identifier in dotted form and its
// value.
struct NameAttribute {
  std::string oid;
  std::u16string value;
};
// A distinguished name's attributes in the order of its encoding, each multi-valued
// RDN's attributes one after another.
using DistinguishedName = std::vector<NameAttribute>;

// Where a signature's signing time comes from.
enum class SigningTimeSource {
  kNone,
  kSigner,            // the signer's own signingTime, among its authenticated attributes
  kCounterSignature,  // a PKCS#9 counter-signature's signingTime
  kTimeStamp,         // an RFC 3161 time-stamp token's genTime
};

struct SignatureInfo {
  int nesting = 0;  // 0: the outer signature; then the ones nested in it
  // The library's reason when the signed data does not parse; nothing else is set then.
  std::u16string error;
  std::string digest_oid;        // the DigestInfo's algorithm in SpcIndirectDataContent
  std::vector<uint8_t> digest;   // and its digest
  bool has_certificate = false;  // the signer's certificate is among the data's
  DistinguishedName subject;     // the signer certificate's
  DistinguishedName issuer;      // the certificate's, or else the signer info's
  std::vector<uint8_t> serial;   // big-endian, as the certificate encodes it
  // Seconds since 1970-01-01 00:00:00 UTC.
  std::optional<int64_t> not_before, not_after;
  // A counter-signature's or time-stamp token's time, the first one found among the
  // unauthenticated attributes; else the signer's own signingTime.
  std::optional<int64_t> signing_time;
  SigningTimeSource signing_time_source = SigningTimeSource::kNone;
  bool nesting_cut = false;  // nested signatures past kMaxSignatureNesting were left out
  bool count_cut = false;    // signatures past kMaxSignatures were left out
};

// The signatures of one PKCS#7 SignedData blob: the outer one first, then each signature
// nested in the unauthenticated attribute 1.3.6.1.4.1.311.2.4.1, depth first. A blob (or
// a nested one) that does not parse gives a signature with its error. Never empty.
std::vector<SignatureInfo> ParseSignedData(const uint8_t* data, size_t size);

// How many bytes the DER element that starts with `head` (the first `head_size` bytes,
// at most 6 are looked at) takes, tag and length included, as its length says: nullopt
// for an indefinite length or a header that does not say.
std::optional<uint64_t> DerElementSize(const uint8_t* head, size_t head_size);

// Whatever the platform: "SHA256", "SHA1", "MD5", … by object identifier, or the dotted
// identifier itself.
std::u16string DigestAlgorithmName(const std::string& oid);
// "CN=Orvaldin Test, O=Orvaldin": the short names of the usual attributes (CN, C, L, ST,
// O, OU, emailAddress, …) or the dotted identifier, in the name's own order.
std::u16string NameText(const DistinguishedName& name);
// Upper-case hexadecimal, two digits a byte, without leading zero bytes ("00" for none).
std::u16string SerialText(const std::vector<uint8_t>& serial);

// The object identifiers that both readers look for.
inline constexpr const char* kOidNestedSignature = "1.3.6.1.4.1.311.2.4.1";
inline constexpr const char* kOidCounterSignature = "1.2.840.113549.1.9.6";
inline constexpr const char* kOidTimeStampToken = "1.3.6.1.4.1.311.3.3.1";
inline constexpr const char* kOidSigningTime = "1.2.840.113549.1.9.5";

}  // namespace orv
