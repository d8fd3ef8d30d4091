// The native reader of signed data: OpenSSL's PKCS#7, CMS, X.509 and time-stamp decoders.
#include <openssl/asn1.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "image/openssl_owned.h"
#include "image/signed_data_reader.h"

namespace orv {

namespace {

template <typename T, void (*Free)(T*)>
using Owned = OpensslOwned<T, Free>;

using Pkcs7 = Owned<PKCS7, PKCS7_free>;

constexpr const char* kOidIndirectData = "1.3.6.1.4.1.311.2.1.4";

// The final 1 asks for the dotted numbers even where the library knows a name, so that the result
// can be compared with the kOid constants. A null object gives an empty text, which equals none of
// them.
std::string OidText(const ASN1_OBJECT* object) {
  char text[128] = {};
  if (object == nullptr || OBJ_obj2txt(text, sizeof text, object, 1) <= 0) return {};
  return text;
}

// The first error that the library queued, which names the cause, and the queue emptied.
std::u16string LibraryReason(const char16_t* otherwise) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  const char* library = ERR_lib_error_string(code);
  const char* reason = ERR_reason_error_string(code);
  // Code 0 means that the queue was empty. The caller's text also stands in when the library has
  // no words for the code.
  if (code == 0 || reason == nullptr) return otherwise;
  return FromUtf8(std::string(library != nullptr ? library : "") + ": " + reason);
}

Pkcs7 DecodePkcs7(const unsigned char* data, size_t size) {
  // The decoder advances the pointer it is given; that is this function's own copy, so the
  // caller's stays where it was.
  return Pkcs7(d2i_PKCS7(nullptr, &data, static_cast<long>(size)));
}

std::optional<int64_t> Seconds(const ASN1_TIME* time) {
  // The library measures the distance from 1970, so neither of the two ASN.1 time forms has to be
  // parsed here. Built on the first call and kept.
  static const Owned<ASN1_TIME, ASN1_TIME_free> epoch(ASN1_TIME_set(nullptr, 0));
  int days = 0, seconds = 0;
  if (time == nullptr || epoch == nullptr || !ASN1_TIME_diff(&days, &seconds, epoch.get(), time)) {
    return std::nullopt;
  }
  // Days and seconds carry the same sign, so 25 hours before 1970 gives -1 and -3600, that is
  // -90000. Widening the days first keeps dates after 2038 from overflowing an int.
  return int64_t{days} * 86400 + seconds;
}

DistinguishedName Name(const X509_NAME* name) {
  DistinguishedName out;
  const int count = X509_NAME_entry_count(name);
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    std::u16string value;
    // A value that cannot be converted gives a negative length. Its entry is still added, with an
    // empty value, so the name keeps its count and order.
    if (length >= 0) {
      value =
          FromUtf8(std::string(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length)));
    }
    OPENSSL_free(utf8);
    out.push_back({OidText(X509_NAME_ENTRY_get_object(entry)), std::move(value)});
  }
  return out;
}

// Copies the content without tag and length. Of a serial number these are the magnitude's bytes,
// highest first; the sign is held in the string's type.
std::vector<uint8_t> Bytes(const ASN1_STRING* string) {
  const unsigned char* data = ASN1_STRING_get0_data(string);
  return std::vector<uint8_t>(data, data + ASN1_STRING_length(string));
}

// SpcIndirectDataContent: SEQUENCE { data, messageDigest DigestInfo }.
void ReadIndirectData(const PKCS7* content, SignatureInfo& info) {
  // Other content leaves the digest fields as they were and sets no error, so the signer is still
  // read.
  if (content == nullptr || OidText(content->type) != kOidIndirectData ||
      content->d.other == nullptr || content->d.other->type != V_ASN1_SEQUENCE) {
    return;
  }
  const ASN1_STRING* encoded = content->d.other->value.sequence;
  const unsigned char* at = ASN1_STRING_get0_data(encoded);
  // Split into untyped elements, because only the second, the messageDigest, is wanted; the first
  // is never interpreted.
  const Owned<ASN1_SEQUENCE_ANY, FreeAnySequence> fields(
      d2i_ASN1_SEQUENCE_ANY(nullptr, &at, ASN1_STRING_length(encoded)));
  if (fields == nullptr || sk_ASN1_TYPE_num(fields.get()) < 2) return;
  const ASN1_TYPE* digest_info = sk_ASN1_TYPE_value(fields.get(), 1);
  if (digest_info->type != V_ASN1_SEQUENCE) return;
  at = ASN1_STRING_get0_data(digest_info->value.sequence);
  // A DigestInfo has the same shape as X509_SIG, an algorithm followed by an octet string, so the
  // library's decoder for that serves here.
  const Owned<X509_SIG, X509_SIG_free> sig(
      d2i_X509_SIG(nullptr, &at, ASN1_STRING_length(digest_info->value.sequence)));
  if (sig == nullptr) return;
  const X509_ALGOR* algorithm = nullptr;
  const ASN1_OCTET_STRING* digest = nullptr;
  // Both pointers belong to sig, so what they point to is copied into info before sig is freed.
  X509_SIG_get0(sig.get(), &algorithm, &digest);
  const ASN1_OBJECT* oid = nullptr;
  X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
  info.digest_oid = OidText(oid);
  info.digest = Bytes(digest);
}

// The signingTime among a signer's authenticated attributes.
std::optional<int64_t> SigningTime(const PKCS7_SIGNER_INFO* signer) {
  const ASN1_TYPE* time = PKCS7_get_signed_attribute(signer, NID_pkcs9_signingTime);
  if (time == nullptr || (time->type != V_ASN1_UTCTIME && time->type != V_ASN1_GENERALIZEDTIME)) {
    return std::nullopt;
  }
  // Both time types are the same string structure in one union, so reading through utctime also
  // serves a GeneralizedTime.
  return Seconds(time->value.utctime);
}

// signingTime among a PKCS#9 counter-signature's authenticated attributes.
std::optional<int64_t> CounterSignatureTime(const ASN1_STRING* encoded) {
  const unsigned char* at = ASN1_STRING_get0_data(encoded);
  // The attribute's value is a whole SignerInfo of its own, and the time wanted is among that
  // inner signer's signed attributes.
  const Owned<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free> signer(
      d2i_PKCS7_SIGNER_INFO(nullptr, &at, ASN1_STRING_length(encoded)));
  if (signer == nullptr) return std::nullopt;
  return SigningTime(signer.get());
}

// genTime of an RFC 3161 token's TSTInfo, the token's content. The token is read as CMS:
// Microsoft's time-stamp authority puts among its certificates an element that is no X.509
// certificate ([1], an attribute certificate), which the PKCS#7 decoder refuses.
std::optional<int64_t> TimeStampTokenTime(const ASN1_STRING* encoded) {
  const unsigned char* data = ASN1_STRING_get0_data(encoded);
  const Owned<CMS_ContentInfo, CMS_ContentInfo_free> token(
      d2i_CMS_ContentInfo(nullptr, &data, ASN1_STRING_length(encoded)));
  if (token == nullptr || OBJ_obj2nid(CMS_get0_type(token.get())) != NID_pkcs7_signed) {
    return std::nullopt;
  }
  ASN1_OCTET_STRING** content = CMS_get0_content(token.get());
  // Null when the token carries no content, as a detached signature does.
  if (content == nullptr || *content == nullptr) return std::nullopt;
  const unsigned char* at = ASN1_STRING_get0_data(*content);
  const Owned<TS_TST_INFO, TS_TST_INFO_free> tst(
      d2i_TS_TST_INFO(nullptr, &at, ASN1_STRING_length(*content)));
  if (tst == nullptr) return std::nullopt;
  return Seconds(TS_TST_INFO_get_time(tst.get()));
}

void ReadUnauthenticated(const PKCS7_SIGNER_INFO* signer, SignatureInfo& info,
                         std::vector<std::vector<uint8_t>>& nested) {
  const STACK_OF(X509_ATTRIBUTE)* attributes = signer->unauth_attr;
  int tried = 0;  // values decoded in search of a time
  // A signer without such attributes has a null stack, whose count is -1, so the loop does not
  // run.
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
    X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(attributes, i);
    const std::string oid = OidText(X509_ATTRIBUTE_get0_object(attribute));
    const bool counter = oid == kOidCounterSignature, stamp = oid == kOidTimeStampToken;
    if (oid != kOidNestedSignature && !counter && !stamp) continue;
    for (int j = 0; j < X509_ATTRIBUTE_count(attribute); ++j) {
      // Nested signatures stop at their own limit; the search for a time stops at the first one
      // found or after kMaxTimeValuesTried values. The break leaves this attribute only, since a
      // later one may be of the other kind.
      if (oid == kOidNestedSignature ? nested.size() >= kMaxSignatures
                                     : info.signing_time || tried >= kMaxTimeValuesTried) {
        break;
      }
      // Every value looked at counts, as in the crypt32 reader, which sees no types.
      if (oid != kOidNestedSignature) ++tried;
      const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, j);
      if (value == nullptr || value->type != V_ASN1_SEQUENCE) continue;
      const ASN1_STRING* encoded = value->value.sequence;
      if (oid == kOidNestedSignature) {
        nested.push_back(Bytes(encoded));
        continue;
      }
      // A value that yields no time leaves this empty and the next is tried. A time already found
      // is not overwritten, because the test above ends the loop first.
      info.signing_time = counter ? CounterSignatureTime(encoded) : TimeStampTokenTime(encoded);
      if (info.signing_time) {
        info.signing_time_source =
            counter ? SigningTimeSource::kCounterSignature : SigningTimeSource::kTimeStamp;
      }
    }
  }
}

}  // namespace

// Fills info from the first signer and appends nested signatures, still encoded, for the caller to
// read. On an early return info.error says why; a missing certificate is no error and shows in
// has_certificate.
void ReadOneSignedData(const uint8_t* data, size_t size, SignatureInfo& info,
                       std::vector<std::vector<uint8_t>>& nested) {
  // Errors left by earlier calls would otherwise be taken for the cause of this decode's failure.
  ERR_clear_error();
  const Pkcs7 message = DecodePkcs7(data, size);
  if (message == nullptr) {
    info.error = LibraryReason(u"不是 PKCS#7 数据");
    return;
  }
  if (!PKCS7_type_is_signed(message.get()) || message->d.sign == nullptr) {
    info.error = u"不是 PKCS#7 签名数据";
    return;
  }
  const PKCS7_SIGNED* signed_data = message->d.sign;
  ReadIndirectData(signed_data->contents, info);
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(message.get());
  if (signers == nullptr || sk_PKCS7_SIGNER_INFO_num(signers) == 0) {
    info.error = u"签名数据中没有签名者";
    return;
  }
  const PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  const PKCS7_ISSUER_AND_SERIAL* id = signer->issuer_and_serial;
  // The certificate found still belongs to the message and must not be freed here; it is valid as
  // long as message is.
  X509* certificate = X509_find_by_issuer_and_serial(signed_data->cert, id->issuer, id->serial);
  info.has_certificate = certificate != nullptr;
  if (certificate != nullptr) {
    info.subject = Name(X509_get_subject_name(certificate));
    info.issuer = Name(X509_get_issuer_name(certificate));
    info.serial = Bytes(X509_get0_serialNumber(certificate));
    info.not_before = Seconds(X509_get0_notBefore(certificate));
    info.not_after = Seconds(X509_get0_notAfter(certificate));
  } else {
    // The signer's identifier still gives issuer and serial; subject and validity stand only in
    // the certificate.
    info.issuer = Name(id->issuer);
    info.serial = Bytes(id->serial);
  }
  ReadUnauthenticated(signer, info, nested);
  // The signer's own time is the last resort, so this must follow the search through the
  // counter-signatures and time stamps.
  if (!info.signing_time) {
    info.signing_time = SigningTime(signer);
    if (info.signing_time) info.signing_time_source = SigningTimeSource::kSigner;
  }
  // Optional parts that failed to decode may have queued errors although the reading as a whole
  // succeeded.
  ERR_clear_error();
}

}  // namespace orv
