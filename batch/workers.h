// Several files worked on at once, with the output of each written in the order of the
// files: exactly the bytes that one worker would write, on stdout and on stderr.
//
// The worker of the first file not yet written out (the head) writes straight to the
// output. The others hold what their files write, up to kHeldBytes each, and then wait
// until theirs is the head; a worker may run ahead by at most a few files. So memory is
// bounded by the files in flight, not by their number or the size of their output.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>

#include "batch/inputs.h"

namespace orv {

inline constexpr size_t kHeldBytes = 1024 * 1024;
// Files in flight (taken and not yet written out) for each worker.
inline constexpr size_t kFilesPerWorker = 4;

// Takes the next item into `item`; false at the end. Called by one worker at a time.
using NextInput = std::function<bool(InputItem& item)>;
// The work on one item, writing to `out` and `err`; returns its exit status.
using InputWork = std::function<int(const InputItem& item, std::ostream& out, std::ostream& err)>;

// Runs `work` on every item with `workers` workers (this thread one of them) and returns
// the highest status. The first write to `out` that fails stops the run: nothing more
// is taken or written. The first exception of a worker stops it too, and is thrown here
// once every worker has ended.
int RunInOrder(size_t workers, const NextInput& next, const InputWork& work, std::ostream& out,
               std::ostream& err);

}  // namespace orv
