// The dump tool's run over its command line, apart from the platform: how a file is
// opened and where the output goes are given to it.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "batch/output.h"
#include "batch/system.h"
#include "dump/image_files.h"

namespace orv {

// Runs the dump over `args` (without the program name, as UTF-8), with the folders and
// lists of `system` and the files of `files`, writing through `output` and telling `err`
// what went wrong.
// Returns the exit status. A failed write ends the run with kDumpWriteError, silently
// for a closed pipe (EPIPE); an exception ends it with kDumpOutOfMemory or
// kDumpInternalError. What was written before stays.
int RunDump(const std::vector<std::string>& args, BatchSystem& system, ImageFiles& files,
            CheckedOutput& output, std::ostream& err);

// For std::set_terminate: an exception that escapes anyway (out of a destructor, say)
// still ends the program with its own status and message, not with abort's.
[[noreturn]] void EndOnUncaughtException();

}  // namespace orv
