// The Windows builds' reader of signed data: crypt32's message and ASN.1 decoders.
#include <windows.h>
// wincrypt.h needs windows.h first.
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/win32_error.h"
#include "image/pe_format.h"
#include "image/signed_data_reader.h"

namespace orv {

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr const char* kOidIndirectData = "1.3.6.1.4.1.311.2.1.4";
constexpr int64_t kTicksPerSecond = 10000000;

// The error code is taken first, before another call can replace it. A code without system text is
// shown as eight hex digits, so 5 would read 0x00000005.
std::u16string LibraryReason() {
  const DWORD code = GetLastError();
  std::u16string words = SystemErrorText(code);
  if (!words.empty()) return words;
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return std::u16string(text, text + std::strlen(text));
}

// A structure that crypt32 decoded into memory of its own, freed with LocalFree.
template <typename T>
class Decoded {
 public:
  // With CRYPT_DECODE_ALLOC_FLAG crypt32 allocates the result and stores its address in value_, so
  // the caller needs no size query. Pointers inside the structure lead into that same block and
  // die with this object.
  Decoded(LPCSTR type, const BYTE* data, DWORD size) {
    DWORD out = 0;
    if (!CryptDecodeObjectEx(kEncoding, type, data, size, CRYPT_DECODE_ALLOC_FLAG, nullptr, &value_,
                             &out)) {
      // Null marks the failure: operator bool then gives false and the destructor frees nothing.
      // Callers must test the object before using -> or *.
      value_ = nullptr;
    }
  }
  Decoded(LPCSTR type, const CRYPT_DATA_BLOB& blob) : Decoded(type, blob.pbData, blob.cbData) {}
  ~Decoded() {
    if (value_ != nullptr) LocalFree(value_);
  }
  // A copy would free the same block twice.
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  explicit operator bool() const { return value_ != nullptr; }
  const T* operator->() const { return static_cast<const T*>(value_); }
  const T& operator*() const { return *static_cast<const T*>(value_); }

 private:
  void* value_ = nullptr;
};

// Owns one decoded PKCS#7 message handle. Get() is null when either the opening or the parsing
// failed, and callers check that before asking for parameters.
class Message {
 public:
  Message(const BYTE* data, DWORD size)
      : message_(CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr)) {
    // TRUE marks this piece as the last, since the whole message is handed over at once.
    if (message_ != nullptr && !CryptMsgUpdate(message_, data, size, TRUE)) {
      // The parse error is kept across the close, because ReadOneSignedData fetches it through
      // LibraryReason once it sees a null handle.
      const DWORD code = GetLastError();
      CryptMsgClose(message_);
      message_ = nullptr;
      SetLastError(code);
    }
  }
  ~Message() {
    if (message_ != nullptr) CryptMsgClose(message_);
  }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  HCRYPTMSG Get() const { return message_; }

  // Asks for the size, then for the bytes, and trims to what the second call wrote. An empty
  // result stands for a failure as well as for an empty value.
  std::vector<BYTE> Param(DWORD type, DWORD index = 0) const {
    DWORD size = 0;
    if (!CryptMsgGetParam(message_, type, index, nullptr, &size)) return {};
    std::vector<BYTE> value(size);
    if (!CryptMsgGetParam(message_, type, index, value.data(), &size)) return {};
    value.resize(size);
    return value;
  }
  // A string parameter, such as the inner content's type.
  std::string Text(DWORD type) const {
    const std::vector<BYTE> value = Param(type);
    const std::string text(value.begin(), value.end());
    return text.substr(0, text.find('\0'));
  }

 private:
  HCRYPTMSG message_;
};

std::optional<int64_t> Seconds(const FILETIME& time) {
  const int64_t ticks =
      static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) -
      kFileTimeUnixEpoch;
  // Whole seconds toward the past, as the native reader counts them.
  return ticks / kTicksPerSecond - (ticks % kTicksPerSecond < 0 ? 1 : 0);
}

std::optional<int64_t> DecodedTime(const CRYPT_DATA_BLOB& blob) {
  const Decoded<FILETIME> time(X509_CHOICE_OF_TIME, blob);
  if (!time) return std::nullopt;
  return Seconds(*time);
}

// Flattens the name's RDNs into one list of OID and text pairs in their encoded order. A name that
// does not decode gives an empty list.
DistinguishedName Name(const CERT_NAME_BLOB& blob) {
  DistinguishedName out;
  const Decoded<CERT_NAME_INFO> name(X509_UNICODE_NAME, blob);
  if (!name) return out;
  for (DWORD r = 0; r < name->cRDN; ++r) {
    const CERT_RDN& rdn = name->rgRDN[r];
    for (DWORD a = 0; a < rdn.cRDNAttr; ++a) {
      const CERT_RDN_ATTR& attribute = rdn.rgRDNAttr[a];
      // The decoded value ends in a terminator that its length counts.
      const auto* text = reinterpret_cast<const char16_t*>(attribute.Value.pbData);
      // cbData counts bytes, so 10 bytes are 5 UTF-16 units. Text without a terminator is kept
      // whole, as find then gives npos.
      const std::u16string_view value(text, attribute.Value.cbData / 2);
      out.push_back({attribute.pszObjId, std::u16string(value.substr(0, value.find(u'\0')))});
    }
  }
  return out;
}

// crypt32 keeps an integer's bytes least significant first.
std::vector<uint8_t> BigEndian(const CRYPT_INTEGER_BLOB& blob) {
  // Reversed here for display order: stored bytes 34 12 become 12 34.
  return std::vector<uint8_t>(std::make_reverse_iterator(blob.pbData + blob.cbData),
                              std::make_reverse_iterator(blob.pbData));
}

// SpcIndirectDataContent: SEQUENCE { data, messageDigest DigestInfo }, and DigestInfo:
// SEQUENCE { AlgorithmIdentifier, OCTET STRING }.
void ReadIndirectData(const Message& message, SignatureInfo& info) {
  if (message.Text(CMSG_INNER_CONTENT_TYPE_PARAM) != kOidIndirectData) return;
  const std::vector<BYTE> content = message.Param(CMSG_CONTENT_PARAM);
  // Each level is split into its still encoded elements, and an element is then decoded as the
  // next level. info is written only after every step has succeeded, so the OID and the digest are
  // set together or not at all.
  const Decoded<CRYPT_SEQUENCE_OF_ANY> fields(X509_SEQUENCE_OF_ANY, content.data(),
                                              static_cast<DWORD>(content.size()));
  if (!fields || fields->cValue < 2) return;
  const Decoded<CRYPT_SEQUENCE_OF_ANY> digest_info(X509_SEQUENCE_OF_ANY, fields->rgValue[1]);
  if (!digest_info || digest_info->cValue < 2) return;
  const Decoded<CRYPT_SEQUENCE_OF_ANY> algorithm(X509_SEQUENCE_OF_ANY, digest_info->rgValue[0]);
  const Decoded<CRYPT_DATA_BLOB> digest(X509_OCTET_STRING, digest_info->rgValue[1]);
  if (!algorithm || algorithm->cValue < 1 || !digest) return;
  const Decoded<LPSTR> oid(X509_OBJECT_IDENTIFIER, algorithm->rgValue[0]);
  if (!oid) return;
  info.digest_oid = *oid;
  info.digest.assign(digest->pbData, digest->pbData + digest->cbData);
}

// The signingTime among a signer's authenticated attributes.
std::optional<int64_t> SigningTime(const CRYPT_ATTRIBUTES& attributes) {
  for (DWORD i = 0; i < attributes.cAttr; ++i) {
    const CRYPT_ATTRIBUTE& attribute = attributes.rgAttr[i];
    if (std::strcmp(attribute.pszObjId, kOidSigningTime) == 0 && attribute.cValue > 0) {
      // The first signingTime that has a value decides, even if it does not decode; later ones are
      // not tried.
      return DecodedTime(attribute.rgValue[0]);
    }
  }
  return std::nullopt;
}

// A countersignature is itself a signer info, so its time stands among its own authenticated
// attributes.
std::optional<int64_t> CounterSignatureTime(const CRYPT_DATA_BLOB& blob) {
  const Decoded<CMSG_SIGNER_INFO> signer(PKCS7_SIGNER_INFO, blob);
  if (!signer) return std::nullopt;
  return SigningTime(signer->AuthAttrs);
}

// genTime, the fifth field of the token's TSTInfo.
std::optional<int64_t> TimeStampTokenTime(const CRYPT_DATA_BLOB& blob) {
  // The token is a complete signed message of its own, whose content is the TSTInfo.
  const Message token(blob.pbData, blob.cbData);
  if (token.Get() == nullptr) return std::nullopt;
  const std::vector<BYTE> content = token.Param(CMSG_CONTENT_PARAM);
  if (content.empty()) return std::nullopt;
  CRYPT_DATA_BLOB tst_info = {static_cast<DWORD>(content.size()),
                              const_cast<BYTE*>(content.data())};
  // Some versions hand the content on still wrapped in its OCTET STRING.
  const Decoded<CRYPT_DATA_BLOB> unwrapped(X509_OCTET_STRING, tst_info);
  // 0x04 is the OCTET STRING tag, whereas a bare TSTInfo starts with a SEQUENCE. tst_info then
  // points into memory that unwrapped owns, so unwrapped must live until the fields are decoded.
  if (content[0] == 0x04 && unwrapped) tst_info = *unwrapped;
  const Decoded<CRYPT_SEQUENCE_OF_ANY> fields(X509_SEQUENCE_OF_ANY, tst_info);
  if (!fields || fields->cValue < 5) return std::nullopt;
  return DecodedTime(fields->rgValue[4]);
}

// Collects nested signatures for the caller and takes the first time that decodes from a
// countersignature or a timestamp token, whichever comes first.
void ReadUnauthenticated(const CMSG_SIGNER_INFO& signer, SignatureInfo& info,
                         std::vector<std::vector<uint8_t>>& nested) {
  int tried = 0;  // values decoded in search of a time
  for (DWORD i = 0; i < signer.UnauthAttrs.cAttr; ++i) {
    const CRYPT_ATTRIBUTE& attribute = signer.UnauthAttrs.rgAttr[i];
    const std::string_view oid = attribute.pszObjId;
    const bool counter = oid == kOidCounterSignature, stamp = oid == kOidTimeStampToken;
    if (oid != kOidNestedSignature && !counter && !stamp) continue;
    for (DWORD j = 0; j < attribute.cValue; ++j) {
      // The limits guard against input with huge numbers of values. The break leaves only this
      // attribute, so nested signatures that follow a found time are still collected.
      if (oid == kOidNestedSignature ? nested.size() >= kMaxSignatures
                                     : info.signing_time || tried >= kMaxTimeValuesTried) {
        break;
      }
      const CRYPT_DATA_BLOB& value = attribute.rgValue[j];
      if (oid == kOidNestedSignature) {
        // A SEQUENCE only, as the native reader takes them.
        if (value.cbData > 0 && value.pbData[0] == 0x30) {
          // Copied, because the value lies in the signer's buffer, which does not outlive
          // ReadOneSignedData.
          nested.emplace_back(value.pbData, value.pbData + value.cbData);
        }
        continue;
      }
      ++tried;
      // A value that fails leaves signing_time empty, so the next one gets its turn.
      info.signing_time = counter ? CounterSignatureTime(value) : TimeStampTokenTime(value);
      if (info.signing_time) {
        info.signing_time_source =
            counter ? SigningTimeSource::kCounterSignature : SigningTimeSource::kTimeStamp;
      }
    }
  }
}

}  // namespace

// Fills info from the first signer of one message and appends the nested signatures without
// reading them. A failure sets info.error and returns; a digest found before a missing signer
// stays in info.
void ReadOneSignedData(const uint8_t* data, size_t size, SignatureInfo& info,
                       std::vector<std::vector<uint8_t>>& nested) {
  const Message message(data, static_cast<DWORD>(size));
  if (message.Get() == nullptr) {
    info.error = LibraryReason();
    return;
  }
  const std::vector<BYTE> type = message.Param(CMSG_TYPE_PARAM);
  // The size is checked before the bytes are read as a DWORD.
  if (type.size() != sizeof(DWORD) || *reinterpret_cast<const DWORD*>(type.data()) != CMSG_SIGNED) {
    info.error = u"不是 PKCS#7 签名数据";
    return;
  }
  ReadIndirectData(message, info);
  const std::vector<BYTE> signer_bytes = message.Param(CMSG_SIGNER_INFO_PARAM, 0);
  if (signer_bytes.empty()) {
    info.error = u"签名数据中没有签名者";
    return;
  }
  // The structure's pointers lead into signer_bytes, which must therefore stay alive and unchanged
  // until the last use of signer.
  const auto& signer = *reinterpret_cast<const CMSG_SIGNER_INFO*>(signer_bytes.data());
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message.Get());
  // Issuer and serial number are what the store lookup matches, so the other fields stay zero.
  CERT_INFO wanted = {};
  wanted.Issuer = signer.Issuer;
  wanted.SerialNumber = signer.SerialNumber;
  PCCERT_CONTEXT certificate =
      store != nullptr ? CertGetSubjectCertificateFromStore(store, kEncoding, &wanted) : nullptr;
  info.has_certificate = certificate != nullptr;
  if (certificate != nullptr) {
    const CERT_INFO& fields = *certificate->pCertInfo;
    info.subject = Name(fields.Subject);
    info.issuer = Name(fields.Issuer);
    info.serial = BigEndian(fields.SerialNumber);
    info.not_before = Seconds(fields.NotBefore);
    info.not_after = Seconds(fields.NotAfter);
    // Freed only after the last use of fields, which refers into the context; info holds copies.
    CertFreeCertificateContext(certificate);
  } else {
    // Without the certificate, the signer info still gives issuer and serial number, while subject
    // and validity stay unset.
    info.issuer = Name(signer.Issuer);
    info.serial = BigEndian(signer.SerialNumber);
  }
  if (store != nullptr) CertCloseStore(store, 0);
  ReadUnauthenticated(signer, info, nested);
  // The signer's own signingTime is the last resort, used when no countersignature or timestamp
  // gave a time.
  if (!info.signing_time) {
    info.signing_time = SigningTime(signer.AuthAttrs);
    if (info.signing_time) info.signing_time_source = SigningTimeSource::kSigner;
  }
}

}  // namespace orv
