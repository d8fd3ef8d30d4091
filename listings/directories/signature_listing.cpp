#include "listings/directories/signature_listing.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "image/signed_data.h"
#include "image/text.h"
#include "image/time_stamp.h"
#include "listings/directories/certificate_listing.h"
#include "listings/fingerprints/authenticode_listing.h"

namespace orv {

const std::array<ColumnSpec, 13> kSignatureColumns = {{
    {u"证书偏移", 75, 8},
    {u"嵌套", 40, 2},
    {u"摘要算法", 70, 6},
    {u"签名中的摘要", 300, 64},
    {u"与映像哈希", 80, 3},
    {u"主体", 200, 24},
    {u"颁发者", 200, 24},
    {u"序列号", 200, 40},
    {u"有效期自", 130, 19},
    {u"有效期至", 130, 19},
    {u"签名时间", 130, 19},
    {u"时间来源", 130, 20},
    {u"说明", 300, 0},
}};

namespace {

constexpr uint16_t kPkcsSignedData = 2;
constexpr size_t kColumns = std::tuple_size_v<decltype(kSignatureColumns)>;
// Enough of the signed data to read its outer element's tag and length.
constexpr size_t kDerHeader = 6;

std::u16string SourceText(SigningTimeSource source) {
  switch (source) {
    case SigningTimeSource::kSigner:
      return u"签名者的 signingTime";
    case SigningTimeSource::kCounterSignature:
      return u"PKCS#9 副署名";
    case SigningTimeSource::kTimeStamp:
      return u"RFC 3161 时间戳";
    default:
      return {};
  }
}

// The bytes of an entry's signed data that are decoded: as many as its outer element
// says it takes, within the entry and kMaxSignedData. A notice says what was left out;
// `bytes` is empty when the element runs past kMaxSignedData, since a decoder could not
// read a part of it.
struct SignedDataBytes {
  std::vector<uint8_t> bytes;
  std::u16string notice;
};

SignedDataBytes ReadSignedData(FileReader& file, const CertificateEntry& entry) {
  SignedDataBytes read;
  // The entry lies within the file: its bytes are no more than the file holds.
  const uint64_t available = entry.length - uint64_t{8};
  uint8_t head[kDerHeader] = {};
  const size_t got = file.ReadAt(entry.offset + 8, head,
                                 static_cast<size_t>(std::min<uint64_t>(available, kDerHeader)));
  const std::optional<uint64_t> element = DerElementSize(head, got);
  if (element && *element > kMaxSignedData) {
    read.notice = u"签名数据长 " + Decimal64(*element) + u" 字节，超过 1 MiB，未解码";
    return read;
  }
  if (!element && available > kMaxSignedData) read.notice = u"签名数据超过 1 MiB，只解码前 1 MiB";
  read.bytes.resize(static_cast<size_t>(
      std::min<uint64_t>({element.value_or(available), available, kMaxSignedData})));
  if (!read.bytes.empty()) {
    read.bytes.resize(file.ReadAt(entry.offset + 8, read.bytes.data(), read.bytes.size()));
  }
  return read;
}

std::u16string TimeText(const std::optional<int64_t>& seconds) {
  return seconds ? FormatCalendarTime(SecondsToCalendarTime(*seconds)) : std::u16string();
}

std::u16string DigestHex(const std::vector<uint8_t>& digest) {
  return LowerHexBytes(digest.data(), digest.size());
}

// The image's linear Authenticode hash, computed once and only when a row asks.
class ImageHash {
 public:
  explicit ImageHash(ImageContext& image) : image_(image) {}
  // 一致, 不一致, or 无法比较 for an algorithm that the hash is not computed with.
  std::u16string Compare(const std::u16string& algorithm, const std::u16string& digest) {
    const bool sha256 = algorithm == u"SHA256", sha1 = algorithm == u"SHA1";
    if (digest.empty()) return {};
    if (!sha256 && !sha1) return u"无法比较";
    if (!digests_) digests_ = LinearAuthenticode(image_);
    return (*digests_)[sha256 ? 0 : 1] == digest ? u"一致" : u"不一致";
  }

 private:
  ImageContext& image_;
  std::optional<std::array<std::u16string, 2>> digests_;
};

std::u16string Notice(const SignatureInfo& info, const std::u16string& read_notice) {
  std::u16string notice = info.error;
  const auto add = [&notice](const std::u16string& text) {
    if (!notice.empty()) notice += u"；";
    notice += text;
  };
  if (info.error.empty() && !info.has_certificate) add(u"签名者的证书不在签名数据中");
  if (info.error.empty() && info.digest.empty())
    add(u"签名数据中没有 SpcIndirectDataContent 的摘要");
  if (info.nesting_cut) add(u"嵌套超过 8 层，更深的签名未读取");
  if (info.count_cut) add(u"签名超过 64 个，其余未读取");
  if (info.nesting == 0 && !read_notice.empty()) add(read_notice);
  return notice;
}

}  // namespace

ListingResult ListSignatures(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  ImageHash hash(image);
  result.present = WalkCertificates(image, [&](const CertificateEntry& entry) {
    const HexText offset = Hex8Text(static_cast<uint32_t>(entry.offset));
    std::u16string notice = entry.notice;
    if (notice.empty() && entry.type != kPkcsSignedData) {
      notice =
          u"wCertificateType 为 " + CertificateTypeName(entry.type) + u"，不是 PKCS#7 签名数据";
    }
    SignedDataBytes signed_data;
    if (notice.empty()) {
      signed_data = ReadSignedData(image.File(), entry);
      if (signed_data.bytes.empty() && !signed_data.notice.empty()) notice = signed_data.notice;
    }
    if (!notice.empty()) {
      std::array<CellView, kColumns> cells{};
      cells[0] = offset;
      cells[kColumns - 1] = notice;
      return failures.Emit(sink, cells, result);
    }
    for (const SignatureInfo& info :
         ParseSignedData(signed_data.bytes.data(), signed_data.bytes.size())) {
      const std::u16string nesting = Decimal(static_cast<uint32_t>(info.nesting)),
                           algorithm = info.digest_oid.empty()
                                           ? std::u16string()
                                           : DigestAlgorithmName(info.digest_oid),
                           digest = DigestHex(info.digest), match = hash.Compare(algorithm, digest),
                           subject = NameText(info.subject), issuer = NameText(info.issuer),
                           serial =
                               info.serial.empty() ? std::u16string() : SerialText(info.serial),
                           not_before = TimeText(info.not_before),
                           not_after = TimeText(info.not_after),
                           signing_time = TimeText(info.signing_time),
                           source = SourceText(info.signing_time_source),
                           row_notice = Notice(info, signed_data.notice);
      if (!failures.Emit(sink,
                         std::array<CellView, kColumns>{
                             offset, nesting, algorithm, digest, match, subject, issuer, serial,
                             not_before, not_after, signing_time, source, row_notice},
                         result)) {
        return false;
      }
    }
    return true;
  });
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
