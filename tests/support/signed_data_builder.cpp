#include "tests/support/signed_data_builder.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/openssl_owned.h"
#include "image/signed_data.h"
#include "listings/fingerprints/authenticode_listing.h"

namespace orv::test {

namespace {

template <typename T, void (*Free)(T*)>
using Owned = OpensslOwned<T, Free>;

// Frees the attributes along with the stack, in the one-argument form that Owned needs.
void FreeAttributes(STACK_OF(X509_ATTRIBUTE) * attributes) {
  sk_X509_ATTRIBUTE_pop_free(attributes, X509_ATTRIBUTE_free);
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("signed data builder: ") + what);
}

// The 1 accepts dotted numbers only, not registered names. The caller owns the object.
ASN1_OBJECT* Oid(const std::string& text) {
  ASN1_OBJECT* oid = OBJ_txt2obj(text.c_str(), 1);
  Check(oid != nullptr, "object identifier");
  return oid;
}

template <typename T, int (*Encode)(const T*, unsigned char**)>
std::vector<uint8_t> Der(const T* value) {
  unsigned char* out = nullptr;
  // With out null, OpenSSL allocates the buffer itself, so it is copied and then released with
  // OPENSSL_free.
  const int size = Encode(value, &out);
  Check(size > 0, "encoding");
  std::vector<uint8_t> der(out, out + size);
  OPENSSL_free(out);
  return der;
}

// An ASN1_TYPE holding an encoded SEQUENCE.
ASN1_TYPE* SequenceType(const std::vector<uint8_t>& der) {
  // The bytes must already carry their own tag and length, because OpenSSL writes a
  // V_ASN1_SEQUENCE value as it stands. The string copies them and then belongs to the type.
  ASN1_STRING* string = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
  ASN1_STRING_set(string, der.data(), static_cast<int>(der.size()));
  ASN1_TYPE* type = ASN1_TYPE_new();
  ASN1_TYPE_set(type, V_ASN1_SEQUENCE, string);
  return type;
}

std::vector<uint8_t> AnySequence(std::initializer_list<ASN1_TYPE*> fields) {
  const Owned<ASN1_SEQUENCE_ANY, FreeAnySequence> sequence(sk_ASN1_TYPE_new_null());
  for (ASN1_TYPE* field : fields) sk_ASN1_TYPE_push(sequence.get(), field);
  return Der<ASN1_SEQUENCE_ANY, i2d_ASN1_SEQUENCE_ANY>(sequence.get());
}

// SpcIndirectDataContent: SEQUENCE { SEQUENCE { SPC_PE_IMAGE_DATA }, DigestInfo }.
std::vector<uint8_t> IndirectData(const SignedDataSpec& spec) {
  ASN1_TYPE* type = ASN1_TYPE_new();
  ASN1_TYPE_set(type, V_ASN1_OBJECT, Oid("1.3.6.1.4.1.311.2.1.15"));
  const std::vector<uint8_t> data = AnySequence({type});
  const Owned<X509_SIG, X509_SIG_free> digest_info(X509_SIG_new());
  X509_ALGOR* algorithm = nullptr;
  ASN1_OCTET_STRING* digest = nullptr;
  X509_SIG_getm(digest_info.get(), &algorithm, &digest);
  X509_ALGOR_set0(algorithm, Oid(spec.digest_oid), V_ASN1_NULL, nullptr);
  ASN1_OCTET_STRING_set(digest, spec.digest.data(), static_cast<int>(spec.digest.size()));
  return AnySequence(
      {SequenceType(data), SequenceType(Der<X509_SIG, i2d_X509_SIG>(digest_info.get()))});
}

Owned<X509, X509_free> Certificate(const SignedDataSpec& spec, EVP_PKEY* key) {
  Owned<X509, X509_free> certificate(X509_new());
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), spec.serial);
  Check(ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate.get()),
                                  spec.not_before.c_str()) == 1 &&
            ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate.get()),
                                      spec.not_after.c_str()) == 1,
        "validity");
  // This is the certificate's own name, edited in place. The issuer is a copy of it, so both
  // entries must be added before that call; the signature comes last because it covers the fields
  // set above.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  const auto* common_name = reinterpret_cast<const unsigned char*>(spec.common_name.c_str());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, common_name, -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Orvaldin"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  X509_set_pubkey(certificate.get(), key);
  Check(X509_sign(certificate.get(), key, EVP_sha256()) > 0, "certificate");
  return certificate;
}

// The list of values must not be empty, as the first creates the attribute and the rest join its
// value set.
X509_ATTRIBUTE* Attribute(int nid, const std::vector<std::vector<uint8_t>>& values) {
  X509_ATTRIBUTE* attribute = X509_ATTRIBUTE_create_by_NID(
      nullptr, nid, V_ASN1_SEQUENCE, values[0].data(), static_cast<int>(values[0].size()));
  for (size_t i = 1; i < values.size(); ++i) {
    X509_ATTRIBUTE_set1_data(attribute, V_ASN1_SEQUENCE, values[i].data(),
                             static_cast<int>(values[i].size()));
  }
  return attribute;
}

// A signingTime among the signer's authenticated attributes, an ASN.1 time.
void AddSigningTime(PKCS7_SIGNER_INFO* signer, const std::string& when) {
  ASN1_UTCTIME* time = ASN1_UTCTIME_new();
  Check(ASN1_TIME_set_string_X509(time, when.c_str()) == 1, "time");
  PKCS7_add_signed_attribute(signer, NID_pkcs9_signingTime, time->type, time);
}

// A DER element of `tag` around `content`.
std::vector<uint8_t> Element(uint8_t tag, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> der = {tag};
  const size_t size = content.size();
  if (size < 0x80) {
    der.push_back(static_cast<uint8_t>(size));
  } else {
    der.push_back(0x82);  // the tokens here are below 64 KiB
    der.push_back(static_cast<uint8_t>(size >> 8));
    der.push_back(static_cast<uint8_t>(size));
  }
  der.insert(der.end(), content.begin(), content.end());
  return der;
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

std::vector<uint8_t> OidDer(const char* text) {
  const Owned<ASN1_OBJECT, ASN1_OBJECT_free> oid(Oid(text));
  return Der<ASN1_OBJECT, i2d_ASN1_OBJECT>(oid.get());
}

// ContentInfo { signedData, [0] SignedData { 3, {}, { TSTInfo, [0] TSTInfo's octets },
// [0] { [1] attribute certificate }, {} } }.
std::vector<uint8_t> TimeStampToken(const std::string& when) {
  const Owned<TS_TST_INFO, TS_TST_INFO_free> info(TS_TST_INFO_new());
  TS_TST_INFO_set_version(info.get(), 1);
  const Owned<ASN1_OBJECT, ASN1_OBJECT_free> policy(Oid("1.2.3.4"));
  TS_TST_INFO_set_policy_id(info.get(), policy.get());
  const Owned<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free> imprint(TS_MSG_IMPRINT_new());
  const Owned<X509_ALGOR, X509_ALGOR_free> algorithm(X509_ALGOR_new());
  X509_ALGOR_set0(algorithm.get(), Oid("2.16.840.1.101.3.4.2.1"), V_ASN1_NULL, nullptr);
  TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get());
  unsigned char digest[32] = {};
  TS_MSG_IMPRINT_set_msg(imprint.get(), digest, sizeof digest);
  TS_TST_INFO_set_msg_imprint(info.get(), imprint.get());
  const Owned<ASN1_INTEGER, ASN1_INTEGER_free> serial(ASN1_INTEGER_new());
  ASN1_INTEGER_set(serial.get(), 7);
  TS_TST_INFO_set_serial(info.get(), serial.get());
  const Owned<ASN1_GENERALIZEDTIME, ASN1_GENERALIZEDTIME_free> time(ASN1_GENERALIZEDTIME_new());
  Check(ASN1_GENERALIZEDTIME_set_string(time.get(), when.c_str()) == 1, "time stamp");
  TS_TST_INFO_set_time(info.get(), time.get());
  const std::vector<uint8_t> tst = Der<TS_TST_INFO, i2d_TS_TST_INFO>(info.get());
  const std::vector<uint8_t> content = Element(
      0x30, Joined({OidDer("1.2.840.113549.1.9.16.1.4"), Element(0xA0, Element(0x04, tst))}));
  const std::vector<uint8_t> certificates = Element(0xA0, Element(0xA1, {0x02, 0x01, 0x00}));
  const std::vector<uint8_t> signed_data = Element(
      0x30,
      Joined({{0x02, 0x01, 0x03}, Element(0x31, {}), content, certificates, Element(0x31, {})}));
  return Element(0x30, Joined({OidDer("1.2.840.113549.1.7.2"), Element(0xA0, signed_data)}));
}

int NestedSignatureNid() {
  // OBJ_create registers the identifier for the whole process and fails if it is already known, so
  // later calls must find it by lookup.
  int nid = OBJ_txt2nid(kOidNestedSignature);
  if (nid == NID_undef)
    nid = OBJ_create(kOidNestedSignature, "orvNestedSignature", "nested signature");
  return nid;
}

}  // namespace

std::vector<uint8_t> BuildSignedData(const SignedDataSpec& spec) {
  static const Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  const Owned<X509, X509_free> certificate = Certificate(spec, key.get());
  const Owned<PKCS7, PKCS7_free> message(PKCS7_new());
  PKCS7_set_type(message.get(), NID_pkcs7_signed);
  PKCS7* content = PKCS7_new();
  content->type = Oid("1.3.6.1.4.1.311.2.1.4");
  content->d.other = SequenceType(IndirectData(spec));
  PKCS7_set_content(message.get(), content);
  if (spec.with_certificate) PKCS7_add_certificate(message.get(), certificate.get());
  PKCS7_SIGNER_INFO* signer =
      PKCS7_add_signature(message.get(), certificate.get(), key.get(), EVP_sha256());
  Check(signer != nullptr, "signer");

  if (!spec.signing_time.empty()) AddSigningTime(signer, spec.signing_time);
  const Owned<STACK_OF(X509_ATTRIBUTE), FreeAttributes> attributes(sk_X509_ATTRIBUTE_new_null());
  if (!spec.counter_signing_time.empty()) {
    const Owned<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free> counter(PKCS7_SIGNER_INFO_new());
    PKCS7_SIGNER_INFO_set(counter.get(), certificate.get(), key.get(), EVP_sha256());
    AddSigningTime(counter.get(), spec.counter_signing_time);
    std::vector<std::vector<uint8_t>> values(spec.empty_counter_values, {0x30, 0x00});
    values.push_back(Der<PKCS7_SIGNER_INFO, i2d_PKCS7_SIGNER_INFO>(counter.get()));
    sk_X509_ATTRIBUTE_push(attributes.get(), Attribute(NID_pkcs9_countersignature, values));
  }
  if (!spec.time_stamp_time.empty()) {
    int nid = OBJ_txt2nid(kOidTimeStampToken);
    if (nid == NID_undef) nid = OBJ_create(kOidTimeStampToken, "orvTimeStamp", "time stamp");
    sk_X509_ATTRIBUTE_push(attributes.get(),
                           Attribute(nid, {TimeStampToken(spec.time_stamp_time)}));
  }
  if (!spec.nested.empty()) {
    sk_X509_ATTRIBUTE_push(attributes.get(), Attribute(NestedSignatureNid(), spec.nested));
  }
  if (sk_X509_ATTRIBUTE_num(attributes.get()) > 0) {
    PKCS7_set_attributes(signer, attributes.get());
  }
  return Der<PKCS7, i2d_PKCS7>(message.get());
}

void AppendCertificate(PeBuilder& image, const std::vector<uint8_t>& blob, uint16_t type) {
  // With 0x3FD bytes the table starts at 0x400; a 13-byte blob gives a length of 21, and the
  // closing padding brings the directory size to 24. Entry 4 holds a file offset, not an RVA.
  image.Resize((image.Bytes().size() + 7) & ~size_t{7});
  const auto at = static_cast<uint32_t>(image.Bytes().size());
  const auto length = static_cast<uint32_t>(8 + blob.size());
  image.PutU32(at, length);
  image.PutU16(at + 4, 0x0200);
  image.PutU16(at + 6, type);
  image.PutBytes(at + 8, blob.data(), blob.size());
  image.Resize((image.Bytes().size() + 7) & ~size_t{7});
  image.SetDirectory(4, at, static_cast<uint32_t>(image.Bytes().size() - at));
}

std::vector<uint8_t> Sha256ToSign(const PeBuilder& image) {
  // The padding is hashed; the table and its directory entry are not.
  PeBuilder padded = image;
  // Same rounding as AppendCertificate, done on a copy, so the digest still holds once the table
  // is appended.
  padded.Resize((padded.Bytes().size() + 7) & ~size_t{7});
  padded.SetDirectory(4, static_cast<uint32_t>(padded.Bytes().size()), 0);
  MemoryReader reader(padded.Bytes());
  ImageContext context(reader);
  const std::u16string hex = LinearAuthenticode(context)[0];
  std::vector<uint8_t> digest;
  // Each pair of hex digits is one byte: "0A1F" gives 0x0A and 0x1F.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    digest.push_back(static_cast<uint8_t>(
        std::stoi(std::string(hex.begin() + i, hex.begin() + i + 2), nullptr, 16)));
  }
  return digest;
}

}  // namespace orv::test
