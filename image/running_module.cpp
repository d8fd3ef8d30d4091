#include "image/running_module.h"

#include <algorithm>
#include <utility>

namespace orv {

std::u16string ModuleFileName(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

namespace {

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

}  // namespace

const LoadedModule* FindModule(const std::vector<LoadedModule>& modules, std::u16string_view name) {
  if (name.empty()) return modules.empty() ? nullptr : &modules.front();
  for (const LoadedModule& module : modules) {
    if (SameIgnoringCase(module.path, name) || SameIgnoringCase(ModuleFileName(module.path), name))
      return &module;
  }
  return nullptr;
}

RunningModule::RunningModule(uint32_t process_id, LoadedModule module, ProcessMemory& memory,
                             ListModules list_modules, OpenFile open_file)
    : process_id_(process_id),
      module_(std::move(module)),
      memory_(memory),
      memory_reader_(memory, module_.base, module_.size),
      list_modules_(std::move(list_modules)),
      open_file_(std::move(open_file)) {}

const std::vector<LoadedModule>& RunningModule::Modules() {
  if (!listed_) {
    listed_ = true;
    if (list_modules_) modules_ = list_modules_();
  }
  return modules_;
}

FileReader* RunningModule::File() {
  if (!opened_) {
    opened_ = true;
    if (open_file_) file_ = open_file_(module_.path, file_error_);
  }
  return file_.get();
}

}  // namespace orv
