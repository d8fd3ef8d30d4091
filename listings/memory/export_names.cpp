/*
 * Turns an address in a process into text by finding the module that holds it and searching that
 * module's exports. Describe picks the module and asks ExportsOf for its list, which is parsed
 * from the module's memory on the first request and kept in exports_ by module index. The binary
 * search in Describe depends on the RVA order that ExportsOf leaves.
 */
#include "listings/memory/export_names.h"

#include <algorithm>

#include "image/image_context.h"
#include "image/layout.h"
#include "image/text.h"

namespace orv {

namespace {

// An export table says how long it is; no module needs more than this, and a damaged
// count must not make one lookup read without end.
constexpr uint32_t kMaxExports = 1u << 20;

// `count` little-endian values of `Value`'s width from `rva` on; zeros past the module.
template <typename Value>
std::vector<Value> ReadArray(FileReader& memory, uint32_t rva, uint32_t count) {
  std::vector<uint8_t> bytes(size_t{count} * sizeof(Value));
  ReadZeroFilled(memory, rva, bytes.data(), bytes.size());
  std::vector<Value> values(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes.data() + size_t{i} * sizeof(Value);
    values[i] =
        sizeof(Value) == 4 ? static_cast<Value>(LoadU32(at)) : static_cast<Value>(LoadU16(at));
  }
  return values;
}

}  // namespace

const std::vector<ExportNames::Export>& ExportNames::ExportsOf(size_t index) {
  auto found = exports_.find(index);
  if (found != exports_.end()) return found->second;
  // The entry is made before anything is read, so a module without usable exports keeps an empty
  // list and is not parsed again. Later insertions into the map leave the returned reference
  // valid.
  std::vector<Export>& exports = exports_[index];
  const LoadedModule& module = running_.Modules()[index];
  ModuleMemoryReader raw(running_.Process(), module.base, module.size);
  BlockCacheReader memory(raw);
  ImageContext image(memory, module.base, ImageLayout::kMapped);
  const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(kDirectoryExport);
  if (!image.SignaturesPass() || !entry) return exports;
  uint8_t b[kExportDirectorySize] = {};
  ReadZeroFilled(memory, entry->VirtualAddress, b, sizeof b);
  const uint32_t base = LoadU32(b + 16);
  // An address entry takes four bytes, so a module of 0x1000 bytes can hold at most 1024 of them.
  const uint32_t limit = std::min(kMaxExports, module.size / 4);
  const uint32_t functions_count = std::min(LoadU32(b + 20), limit);
  const uint32_t names_count = std::min(LoadU32(b + 24), limit);
  const std::vector<uint32_t> functions =
      ReadArray<uint32_t>(memory, LoadU32(b + 28), functions_count);
  const std::vector<uint32_t> names = ReadArray<uint32_t>(memory, LoadU32(b + 32), names_count);
  const std::vector<uint16_t> ordinals = ReadArray<uint16_t>(memory, LoadU32(b + 36), names_count);
  std::vector<std::u16string> function_names(functions_count);
  char16_t buffer[kMaxNarrowString];
  for (uint32_t i = 0; i < names_count; ++i) {
    // The ordinal table holds indexes into functions, without the base added. An index past the
    // table is skipped, and the first non-empty name for an index stays.
    if (ordinals[i] < functions_count && function_names[ordinals[i]].empty())
      function_names[ordinals[i]] = ReadNarrowStringAt(memory, names[i], buffer);
  }
  const uint64_t directory_end = uint64_t{entry->VirtualAddress} + entry->Size;
  for (uint32_t i = 0; i < functions_count; ++i) {
    const uint32_t rva = functions[i];
    // A forwarder's entry names its target in the directory; no address lies there.
    if (rva == 0 || (rva >= entry->VirtualAddress && rva < directory_end)) continue;
    // With a base of 5, the unnamed function at index 2 becomes "#7".
    std::u16string name =
        function_names[i].empty() ? u"#" + Decimal(base + i) : std::move(function_names[i]);
    exports.push_back({rva, std::move(name)});
  }
  // The first name of an address is the one it is known by.
  std::stable_sort(exports.begin(), exports.end(),
                   [](const Export& x, const Export& y) { return x.rva < y.rva; });
  return exports;
}

std::u16string ExportNames::Describe(uint64_t address) {
  const std::vector<LoadedModule>& modules = running_.Modules();
  for (size_t i = 0; i < modules.size(); ++i) {
    const LoadedModule& module = modules[i];
    // Testing the lower bound first keeps the subtraction from wrapping, and comparing the
    // difference avoids a base + size that could overflow.
    if (address < module.base || address - module.base >= module.size) continue;
    const auto rva = static_cast<uint32_t>(address - module.base);
    const std::vector<Export>& exports = ExportsOf(i);
    // Finds the first export at or after rva, so only an exact match gives a function name; an
    // address inside a function's body is shown as module+offset.
    auto at = std::lower_bound(exports.begin(), exports.end(), rva,
                               [](const Export& e, uint32_t value) { return e.rva < value; });
    const std::u16string name = ModuleFileName(module.path);
    if (at != exports.end() && at->rva == rva) return name + u"!" + at->name;
    return name + u"+" + Hex8(rva);
  }
  return kNoModuleText;
}

}  // namespace orv
