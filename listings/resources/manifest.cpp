#include "listings/resources/manifest.h"

#include "base/utf.h"
#include "listings/format_notice.h"

namespace orv {

std::u16string ManifestText(std::string_view bytes, std::u16string* encoding) {
  auto say = [&](const char16_t* name) {
    if (encoding != nullptr) *encoding = name;
  };
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  if (bytes.size() >= 2 && (byte(0) == 0xFF && byte(1) == 0xFE)) {
    say(u"UTF-16LE BOM");
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(byte(i) | byte(i + 1) << 8);
    return text;
  }
  if (bytes.size() >= 2 && (byte(0) == 0xFE && byte(1) == 0xFF)) {
    say(u"UTF-16BE BOM");
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(byte(i) << 8 | byte(i + 1));
    return text;
  }
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    say(u"UTF-8 BOM");
    return FromUtf8(bytes.substr(3));
  }
  say(u"UTF-8");
  return FromUtf8(bytes);
}

std::u16string ExecutionLevelAttribute(std::u16string_view text, std::u16string_view attribute) {
  const size_t element = text.find(u"requestedExecutionLevel");
  if (element == std::u16string_view::npos) return {};
  const size_t end = text.find(u'>', element);
  const std::u16string_view tag = text.substr(element, end - element);
  // An attribute is its name after a space, then "=" and a quoted value.
  for (size_t at = tag.find(attribute); at != std::u16string_view::npos;
       at = tag.find(attribute, at + 1)) {
    const char16_t before = at > 0 ? tag[at - 1] : u'<';
    if (before != u' ' && before != u'\t' && before != u'\n' && before != u'\r') continue;
    size_t c = at + attribute.size();
    while (c < tag.size() && (tag[c] == u' ' || tag[c] == u'\t')) ++c;
    if (c >= tag.size() || tag[c] != u'=') continue;
    ++c;
    while (c < tag.size() && (tag[c] == u' ' || tag[c] == u'\t')) ++c;
    if (c >= tag.size() || (tag[c] != u'"' && tag[c] != u'\'')) continue;
    const size_t close = tag.find(tag[c], c + 1);
    if (close == std::u16string_view::npos) return {};
    return std::u16string(tag.substr(c + 1, close - c - 1));
  }
  return {};
}

Manifest ReadManifest(const std::vector<uint8_t>& data, uint64_t size) {
  Manifest manifest;
  if (size > kMaxManifestSize) manifest.notices |= kNoticeManifestCut;
  manifest.text =
      ManifestText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                   &manifest.encoding);
  manifest.level = ExecutionLevelAttribute(manifest.text, u"level");
  manifest.ui_access = ExecutionLevelAttribute(manifest.text, u"uiAccess");
  return manifest;
}

}  // namespace orv
