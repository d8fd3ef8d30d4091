// The typed reader of a MANIFEST resource: its encoding, its text, and the execution
// level that its requestedExecutionLevel element asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The first kMaxManifestSize bytes of a manifest are read (kNoticeManifestCut past them).
inline constexpr size_t kMaxManifestSize = size_t{1} << 20;

struct Manifest {
  std::u16string encoding;  // UTF-8, UTF-8 BOM, UTF-16LE BOM or UTF-16BE BOM
  std::u16string text;
  std::u16string level;      // requestedExecutionLevel's level, empty when it has none
  std::u16string ui_access;  // and its uiAccess
  uint32_t notices = 0;
};

// The manifest in `data`, the first bytes of one of `size` bytes.
Manifest ReadManifest(const std::vector<uint8_t>& data, uint64_t size);

// Each line of `text` without its line end (LF or CR LF), numbered from 1, to `each`
// (uint32_t number, std::u16string_view line) -> bool; false when `each` ended it.
template <typename Each>
bool ManifestLines(std::u16string_view text, Each&& each) {
  uint32_t line = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    size_t cut = end;
    if (cut > start && text[cut - 1] == u'\r') --cut;
    if (!each(++line, text.substr(start, cut - start))) return false;
    start = end + 1;
  }
  return true;
}

// A manifest's bytes as text: UTF-16 after its byte order mark, else UTF-8 (a BOM left out).
std::u16string ManifestText(std::string_view bytes, std::u16string* encoding = nullptr);
// The value of `attribute` on the first requestedExecutionLevel element; empty for none.
std::u16string ExecutionLevelAttribute(std::u16string_view text, std::u16string_view attribute);

}  // namespace orv
