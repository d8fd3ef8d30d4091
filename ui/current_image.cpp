#include "ui/current_image.h"

#include "ui/shared_state.h"

CurrentImageReader::CurrentImageReader() {
  if (!ModuleIsOpen()) {
    file_.emplace(CurrentFile.Get());
    return;
  }
  memory_.emplace(CurrentProcess.Get());
  module_.emplace(*memory_, CurrentModule.base, CurrentModule.size);
}
