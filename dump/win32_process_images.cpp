#include <utility>

#include "base/exit_status.h"
#include "base/win32_error.h"
#include "dump/image_files.h"
#include "image/text.h"
#include "image/win32_process.h"

namespace orv {

namespace {

std::u16string OpenFailureText(const ProcessOpenFailure& failure) {
  switch (failure.kind) {
    case ProcessOpenFailure::Kind::kNoSuchProcess:
      return u"no process has this identifier";
    case ProcessOpenFailure::Kind::kSixtyFourBit:
      return u"a 64-bit process: the 64-bit build of orvaldin-dump reads it";
    default:
      return u"cannot open the process (" + SystemErrorText(failure.code) + u")";
  }
}

}  // namespace

int PlatformImageFiles::WithProcessModule(const ProcessChoice& choice, const ModuleWork& work,
                                          std::u16string& reason) {
  const DWORD id = choice.process_id;
  ProcessOpenFailure failure;
  UniqueHandle process = OpenProcessForReading(id, failure);
  if (!process.Valid()) {
    reason = OpenFailureText(failure);
    return kDumpCannotOpen;
  }
  DWORD error = 0;
  std::vector<LoadedModule> modules;
  if (!ListProcessModules(id, modules, error) || modules.empty()) {
    reason = ProcessHasEnded(process.Get()) ? std::u16string(kProcessEndedText)
             : modules.empty() && error == 0
                 ? std::u16string(u"lists no modules")
                 : u"cannot list its modules (" + SystemErrorText(error) + u")";
    return kDumpCannotOpen;
  }
  const LoadedModule* module = FindModule(modules, FromUtf8(choice.module));
  if (module == nullptr) {
    reason = u"no module of the process is named " + FromUtf8(choice.module);
    return kDumpCannotOpen;
  }
  Win32ProcessMemory memory(process.Get());
  // The comparison resolves addresses among the modules listed here.
  RunningModule running(
      id, *module, memory, [&modules] { return modules; }, OpenModuleFile);
  return work(running);
}

}  // namespace orv
