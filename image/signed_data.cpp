#include "image/signed_data.h"

#include <cstdio>
#include <string_view>

#include "image/signed_data_reader.h"

namespace orv {

namespace {

// Widens char by char, which is right only for ASCII such as OIDs, attribute keys and hex digits.
std::u16string Widen(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

// Depth first, so that a nested signature's row follows the one it is nested in.
void Walk(const uint8_t* data, size_t size, int nesting, std::vector<SignatureInfo>& out) {
  // The limit counts rows of the whole tree, not of one level; the mark goes on the last row
  // written.
  if (out.size() >= kMaxSignatures) {
    out.back().count_cut = true;
    return;
  }
  SignatureInfo info;
  info.nesting = nesting;
  std::vector<std::vector<uint8_t>> nested;
  ReadOneSignedData(data, size, info, nested);
  // A blob that failed to decode gets its row too, carrying the error.
  out.push_back(std::move(info));
  if (nested.empty()) return;
  if (nesting >= kMaxSignatureNesting) {
    // Nothing has been appended since, so the last row is still this signature's own.
    out.back().nesting_cut = true;
    return;
  }
  for (const std::vector<uint8_t>& blob : nested) Walk(blob.data(), blob.size(), nesting + 1, out);
}

}  // namespace

std::vector<SignatureInfo> ParseSignedData(const uint8_t* data, size_t size) {
  std::vector<SignatureInfo> out;
  Walk(data, size, 0, out);
  return out;
}

std::optional<uint64_t> DerElementSize(const uint8_t* head, size_t head_size) {
  // One tag byte (a multi-byte tag is no signed data's), then the length.
  if (head_size < 2 || (head[0] & 0x1F) == 0x1F) return std::nullopt;
  if (head[1] < 0x80) return 2 + uint64_t{head[1]};
  const size_t octets = head[1] & 0x7F;
  if (octets == 0 || octets > 4 || head_size < 2 + octets) return std::nullopt;
  uint64_t length = 0;
  for (size_t i = 0; i < octets; ++i) length = (length << 8) | head[2 + i];
  return 2 + octets + length;
}

// An unlisted algorithm is shown by its dotted OID.
std::u16string DigestAlgorithmName(const std::string& oid) {
  static const struct {
    const char* oid;
    const char16_t* name;
  } kNames[] = {
      {"1.2.840.113549.2.5", u"MD5"},        {"1.3.14.3.2.26", u"SHA1"},
      {"2.16.840.1.101.3.4.2.1", u"SHA256"}, {"2.16.840.1.101.3.4.2.2", u"SHA384"},
      {"2.16.840.1.101.3.4.2.3", u"SHA512"}, {"2.16.840.1.101.3.4.2.4", u"SHA224"},
  };
  for (const auto& known : kNames) {
    if (oid == known.oid) return known.name;
  }
  return Widen(oid);
}

// Gives text such as "CN=Example, C=US", in the order of the name; an unlisted type keeps its OID
// as key.
std::u16string NameText(const DistinguishedName& name) {
  static const struct {
    const char* oid;
    const char* name;
  } kNames[] = {
      {"2.5.4.3", "CN"},
      {"2.5.4.4", "SN"},
      {"2.5.4.5", "serialNumber"},
      {"2.5.4.6", "C"},
      {"2.5.4.7", "L"},
      {"2.5.4.8", "ST"},
      {"2.5.4.9", "street"},
      {"2.5.4.10", "O"},
      {"2.5.4.11", "OU"},
      {"2.5.4.12", "title"},
      {"2.5.4.42", "GN"},
      {"1.2.840.113549.1.9.1", "emailAddress"},
      {"0.9.2342.19200300.100.1.25", "DC"},
      {"0.9.2342.19200300.100.1.1", "UID"},
  };
  std::u16string text;
  for (const NameAttribute& attribute : name) {
    if (!text.empty()) text += u", ";
    std::string_view key = attribute.oid;
    for (const auto& known : kNames) {
      if (attribute.oid == known.oid) key = known.name;
    }
    text += Widen(key);
    text += u'=';
    text += attribute.value;
  }
  return text;
}

// Drops leading zero bytes but keeps the last byte: 00 0A 1B gives "0A1B", and 00 00 gives "00".
std::u16string SerialText(const std::vector<uint8_t>& serial) {
  size_t first = 0;
  while (first + 1 < serial.size() && serial[first] == 0) ++first;
  // True only for an empty serial, since the loop stops at the last byte.
  if (first >= serial.size()) return u"00";
  std::u16string text;
  for (size_t i = first; i < serial.size(); ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", unsigned{serial[i]});
    text += Widen(digits);
  }
  return text;
}

}  // namespace orv
