#include "dump/image_files.h"

#include "base/exit_status.h"

namespace orv {

int ImageFiles::WithProcessModule(const ProcessChoice&, const ModuleWork&, std::u16string& reason) {
  reason = kNoProcessesText;
  return kDumpCannotOpen;
}

}  // namespace orv
