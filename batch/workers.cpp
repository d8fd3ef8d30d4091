#include "workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace orv {

namespace {

// The put area of a worker's output stream: as large as the output writes without a
// copy, and small enough for a thousand workers.
constexpr size_t kStreamArea = 16 * 1024;
// Address space kept aside while the workers start (see Start).
constexpr size_t kStartRoom = 16 * 1024 * 1024;
// Small writes in a row to one stream (a message, written a part at a time) are held as
// one piece up to this size.
constexpr size_t kJoinedPiece = 4096;

// What a held file wrote to one stream, between its writes to the other.
struct Piece {
  bool to_err = false;
  std::string bytes;
};
using Pieces = std::vector<Piece>;

// One item in flight.
struct Slot {
  bool head = false;  // its output goes straight out; set once, by the one who hands on
  bool done = false;
  Pieces held;  // while it is not the head, in the order written
  size_t held_bytes = 0;
  // Seen by its own worker only: it has taken over the output.
  bool writing = false;
};

class OrderedRun {
 public:
  OrderedRun(size_t workers, const NextInput& next, const InputWork& work,
             const FewerWorkers& fewer, std::ostream& out, std::ostream& err)
      : asked_(std::min(workers, kMaxWorkers)),
        next_(next),
        work_(work),
        fewer_(fewer),
        out_(out),
        err_(err) {}

  int Run();
  // For a slot's streams: writes or holds `size` bytes; false once the run has stopped.
  bool Write(Slot& slot, bool to_err, const char* data, size_t size);

 private:
  using Area = std::unique_ptr<char[]>;
  // Starts the other workers, each with its stream area; returns how many run in all.
  size_t Start(std::vector<std::thread>& threads, std::string& reason);
  void Work(char* area);
  Slot* Take(InputItem& item);
  void Complete(Slot& slot, int status);
  void Stop(std::exception_ptr failure);
  // Only the holder of the output calls these.
  bool WriteOut(const char* data, size_t size);
  bool WriteErr(const char* data, size_t size);
  // Writes `pieces` out, and then gives their bytes back to the budget.
  bool WriteHeld(Pieces& pieces, size_t bytes);

  const size_t asked_;
  const NextInput& next_;
  const InputWork& work_;
  const FewerWorkers& fewer_;
  std::ostream& out_;
  std::ostream& err_;
  Area start_room_;

  std::mutex take_mutex_;  // one taker at a time, so that items are queued in their order
  std::mutex mutex_;       // guards everything below
  std::condition_variable changed_;
  bool started_ = false;                     // every worker that could be started has been
  size_t window_ = 0;                        // the files in flight at most
  std::deque<std::unique_ptr<Slot>> slots_;  // in flight, in order; the front is the head
  size_t held_bytes_ = 0;                    // held by all of them
  std::atomic<bool> stopped_{false};
  std::exception_ptr failure_;
  int status_ = 0;
};

// A stream buffer of one item: what its worker writes goes to the run, which passes it
// on or holds it.
class SlotBuffer final : public std::streambuf {
 public:
  SlotBuffer(OrderedRun& run, Slot& slot, bool to_err, char* area, size_t size)
      : run_(run), slot_(slot), to_err_(to_err) {
    setp(area, area + size);
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (pptr() != epptr()) {
      *pptr() = ch;
      pbump(1);
    } else if (!run_.Write(slot_, to_err_, &ch, 1)) {
      return traits_type::eof();
    }
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    const size_t count = static_cast<size_t>(size);
    if (count <= static_cast<size_t>(epptr() - pptr())) {
      std::copy(data, data + count, pptr());
      pbump(static_cast<int>(count));
      return size;
    }
    if (!Drain() || !run_.Write(slot_, to_err_, data, count)) return 0;
    return size;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const size_t held = static_cast<size_t>(pptr() - pbase());
    setp(pbase(), epptr());
    return held == 0 || run_.Write(slot_, to_err_, pbase(), held);
  }

  OrderedRun& run_;
  Slot& slot_;
  const bool to_err_;
};

size_t OrderedRun::Start(std::vector<std::thread>& threads, std::string& reason) {
  // Address space kept aside while the threads start, and given back once they have: a
  // start that fails for want of it has taken the rest, and the work needs some.
  start_room_.reset(new (std::nothrow) char[kStartRoom]);
  for (size_t i = 1; i < asked_; ++i) {
    try {
      Area area(new char[kStreamArea]);
      threads.emplace_back([this, owned = std::move(area)] { Work(owned.get()); });
    } catch (const std::system_error& failure) {
      reason = failure.code().message();
      break;
    } catch (const std::bad_alloc&) {
      reason = "out of memory";
      break;
    }
  }
  start_room_.reset();
  return threads.size() + 1;
}

int OrderedRun::Run() {
  Area area(new char[kStreamArea]);
  std::vector<std::thread> threads;
  std::string reason;
  const size_t running = Start(threads, reason);
  // The workers wait for this: nothing is written before the word on their number.
  try {
    if (running < asked_) fewer_(running, reason);
  } catch (...) {
    Stop(std::current_exception());
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = running * kFilesPerWorker;
    started_ = true;
  }
  changed_.notify_all();
  Work(area.get());
  for (std::thread& thread : threads) thread.join();
  if (failure_) std::rethrow_exception(failure_);
  return status_;
}

void OrderedRun::Work(char* area) {
  try {
    InputItem item;
    while (Slot* slot = Take(item)) {
      SlotBuffer out_buffer(*this, *slot, false, area, kStreamArea);
      SlotBuffer err_buffer(*this, *slot, true, nullptr, 0);
      std::ostream out(&out_buffer);
      std::ostream err(&err_buffer);
      // What the item wrote to stdout goes before what it writes to stderr, held or not.
      err.tie(&out);
      const int status = work_(item, out, err);
      out.flush();
      err.flush();
      Complete(*slot, status);
    }
  } catch (...) {
    Stop(std::current_exception());
  }
}

Slot* OrderedRun::Take(InputItem& item) {
  std::lock_guard<std::mutex> taking(take_mutex_);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || (started_ && slots_.size() < window_); });
    if (stopped_) return nullptr;
  }
  // Outside the lock: reading a list or a folder may take a while, and only this
  // taker adds slots.
  if (!next_(item)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return nullptr;
  slots_.push_back(std::make_unique<Slot>());
  Slot* slot = slots_.back().get();
  // Everything before it is out.
  slot->head = slots_.size() == 1;
  return slot;
}

bool OrderedRun::Write(Slot& slot, bool to_err, const char* data, size_t size) {
  if (stopped_.load(std::memory_order_relaxed)) return false;
  if (!slot.writing) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stopped_) return false;
      if (slot.head) break;
      if (slot.held_bytes + size <= kHeldBytes && held_bytes_ + size <= kHeldBudget) {
        Pieces& held = slot.held;
        if (!held.empty() && held.back().to_err == to_err &&
            held.back().bytes.size() + size <= kJoinedPiece)
          held.back().bytes.append(data, size);
        else
          held.push_back({to_err, std::string(data, size)});
        slot.held_bytes += size;
        held_bytes_ += size;
        return true;
      }
      changed_.wait(lock);
    }
    Pieces held = std::move(slot.held);
    const size_t bytes = slot.held_bytes;
    slot.held_bytes = 0;
    lock.unlock();
    slot.writing = true;
    // No one else touches a head's held output.
    if (!WriteHeld(held, bytes)) return false;
  }
  return to_err ? WriteErr(data, size) : WriteOut(data, size);
}

void OrderedRun::Complete(Slot& slot, int status) {
  std::unique_lock<std::mutex> lock(mutex_);
  status_ = std::max(status_, status);
  slot.done = true;
  // Someone else hands the output on when it gets to this one.
  if (!slot.head) return;
  // This worker holds the output: it writes what the next items hold for as long as
  // they are done, and then hands the output on.
  for (;;) {
    Slot& head = *slots_.front();
    if (!head.held.empty()) {
      Pieces held = std::move(head.held);
      const size_t bytes = head.held_bytes;
      head.held_bytes = 0;
      lock.unlock();
      WriteHeld(held, bytes);
      lock.lock();
    }
    slots_.pop_front();
    if (slots_.empty() || stopped_) break;
    Slot& next = *slots_.front();
    next.head = true;
    if (!next.done) break;
  }
  changed_.notify_all();
}

void OrderedRun::Stop(std::exception_ptr failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure && !failure_) failure_ = failure;
  stopped_ = true;
  changed_.notify_all();
}

bool OrderedRun::WriteOut(const char* data, size_t size) {
  if (stopped_.load(std::memory_order_relaxed)) return false;
  out_.write(data, static_cast<std::streamsize>(size));
  if (out_) return true;
  Stop(nullptr);
  return false;
}

bool OrderedRun::WriteErr(const char* data, size_t size) {
  if (stopped_.load(std::memory_order_relaxed)) return false;
  // What came before it on stdout goes first, so that the two streams interleave as
  // with one worker when they share a terminal or a file.
  out_.flush();
  if (!out_) {
    Stop(nullptr);
    return false;
  }
  err_.write(data, static_cast<std::streamsize>(size));
  return true;
}

bool OrderedRun::WriteHeld(Pieces& pieces, size_t bytes) {
  bool written = true;
  for (const Piece& piece : pieces) {
    const char* data = piece.bytes.data();
    written =
        piece.to_err ? WriteErr(data, piece.bytes.size()) : WriteOut(data, piece.bytes.size());
    if (!written) break;
  }
  Pieces().swap(pieces);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_bytes_ -= bytes;
  }
  // Workers that wait for room in the budget may go on.
  changed_.notify_all();
  return written;
}

}  // namespace

int RunInOrder(size_t workers, const NextInput& next, const InputWork& work,
               const FewerWorkers& fewer, std::ostream& out, std::ostream& err) {
  OrderedRun run(workers, next, work, fewer, out, err);
  return run.Run();
}

}  // namespace orv
