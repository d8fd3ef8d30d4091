#include "listings/directories/signature_listing.h"

#include <optional>
#include <string>
#include <vector>

#include "image/signed_data.h"
#include "image/text.h"
#include "image/time_stamp.h"
#include "listings/directories/certificate_listing.h"
#include "listings/fingerprints/authenticode_listing.h"

namespace orv {

const std::array<ColumnSpec, 12> kSignatureColumns = {{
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
    {u"说明", 300, 0},
}};

namespace {

constexpr uint16_t kPkcsSignedData = 2;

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

std::u16string Notice(const SignatureInfo& info) {
  std::u16string notice = info.error;
  const auto add = [&notice](const char16_t* text) {
    if (!notice.empty()) notice += u"；";
    notice += text;
  };
  if (info.error.empty() && !info.has_certificate) add(u"签名者的证书不在签名数据中");
  if (info.error.empty() && info.digest.empty())
    add(u"签名数据中没有 SpcIndirectDataContent 的摘要");
  if (info.nesting_cut) add(u"嵌套超过 8 层，更深的签名未读取");
  if (info.count_cut) add(u"签名超过 64 个，其余未读取");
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
    if (!notice.empty()) {
      std::array<CellView, 12> cells{};
      cells[0] = offset;
      cells[11] = notice;
      return failures.Emit(sink, cells, result);
    }
    // The entry lies within the file: its bytes are no more than the file holds.
    std::vector<uint8_t> blob(entry.length - 8);
    if (!blob.empty()) {
      blob.resize(image.File().ReadAt(entry.offset + 8, blob.data(), blob.size()));
    }
    for (const SignatureInfo& info : ParseSignedData(blob.data(), blob.size())) {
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
                           signing_time = TimeText(info.signing_time), row_notice = Notice(info);
      if (!failures.Emit(
              sink,
              std::array<CellView, 12>{offset, nesting, algorithm, digest, match, subject, issuer,
                                       serial, not_before, not_after, signing_time, row_notice},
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
