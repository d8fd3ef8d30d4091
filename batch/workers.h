// Several files worked on at once, with the output of each written in the order of the
// files: exactly the bytes that one worker would write, on stdout and on stderr, and in
// the same interleaving of the two when they go to one file (2>&1).
//
// The worker of the first file not yet written out (the head) writes straight to the
// output. The others hold what their files write, stdout and stderr as one list of
// pieces in the order written, up to kHeldBytes each and kHeldBudget for the whole run,
// and then wait until theirs is the head; a worker may run ahead by at most a few files.
// So the output held is bounded by the budget, whatever the number of files, the size of
// their output or the number of workers.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "batch/inputs.h"

namespace orv {

// What one file may hold, and what all of them may hold together, whatever the workers.
inline constexpr size_t kHeldBytes = 1024 * 1024;
inline constexpr size_t kHeldBudget = 64 * 1024 * 1024;
// The workers of a run at most, whatever it asks for. Each has one file open, with what
// reading it keeps (its block cache, its section table, its figures): so what the open
// files hold is bounded for the whole run too, as the held output is. More workers than
// this wait on the output or on the files alike.
inline constexpr size_t kMaxWorkers = 64;
// Files in flight (taken and not yet written out) for each worker.
inline constexpr size_t kFilesPerWorker = 4;

// Takes the next item into `item`; false at the end. Called by one worker at a time.
using NextInput = std::function<bool(InputItem& item)>;
// The work on one item, writing to `out` and `err`; returns its exit status.
using InputWork = std::function<int(const InputItem& item, std::ostream& out, std::ostream& err)>;

// Told, before any item is taken, that fewer workers could be started than asked for:
// how many run (this thread among them, so at least one), and why no more.
using FewerWorkers = std::function<void(size_t running, const std::string& reason)>;

// Runs `work` on every item with `workers` workers, at most kMaxWorkers (this thread one
// of them, and as many more as the system starts) and returns the highest status. Each item's `err`
// flushes its `out` first, so that the two keep the order of their writes. The first write to `out`
// that fails stops the run: nothing more is taken or written. The first exception of a worker stops
// it too, and is thrown here once every worker has ended.
int RunInOrder(size_t workers, const NextInput& next, const InputWork& work,
               const FewerWorkers& fewer, std::ostream& out, std::ostream& err);

}  // namespace orv
