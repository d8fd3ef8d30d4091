// The names of the functions that a process's modules export, read from their memory:
// what an address in an import address table resolves to.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/running_module.h"

namespace orv {

class ExportNames {
 public:
  explicit ExportNames(RunningModule& running) : running_(running) {}

  // "module!function" for the address of an exported function ("module!#ordinal" for one
  // exported without a name), "module+offset" (hexadecimal) for another address inside a
  // module, and "不在已载入的模块中" for an address that no module holds.
  std::u16string Describe(uint64_t address);

 private:
  struct Export {
    uint32_t rva;
    std::u16string name;
  };
  // The exports of module `index` of the process's list, by RVA, read when first asked.
  const std::vector<Export>& ExportsOf(size_t index);

  RunningModule& running_;
  std::map<size_t, std::vector<Export>> exports_;
};

inline constexpr char16_t kNoModuleText[] = u"不在已载入的模块中";

}  // namespace orv
