#include "workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace orv {

namespace {

// The put area of a worker's output stream, the same size as the output's own.
constexpr size_t kStreamArea = 64 * 1024;

// One item in flight.
struct Slot {
  bool head = false;  // its output goes straight out; set once, by the one who hands on
  bool done = false;
  std::string out;  // held while it is not the head
  std::string err;
  // Seen by its own worker only: it has taken over the output.
  bool writing = false;
};

class OrderedRun {
 public:
  OrderedRun(size_t workers, const NextInput& next, const InputWork& work, std::ostream& out,
             std::ostream& err)
      : workers_(workers),
        window_(workers * kFilesPerWorker),
        next_(next),
        work_(work),
        out_(out),
        err_(err) {}

  int Run();
  // For a slot's streams: writes or holds `size` bytes; false once the run has stopped.
  bool Write(Slot& slot, bool to_err, const char* data, size_t size);

 private:
  void Work();
  Slot* Take(InputItem& item);
  void Complete(Slot& slot, int status);
  void Stop(std::exception_ptr failure);
  // Only the holder of the output calls these.
  bool WriteOut(const char* data, size_t size);
  bool WriteErr(const char* data, size_t size);
  bool WriteHeld(std::string& out, std::string& err);

  const size_t workers_;
  const size_t window_;
  const NextInput& next_;
  const InputWork& work_;
  std::ostream& out_;
  std::ostream& err_;

  std::mutex take_mutex_;  // one taker at a time, so that items are queued in their order
  std::mutex mutex_;       // guards everything below
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Slot>> slots_;  // in flight, in order; the front is the head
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

int OrderedRun::Run() {
  std::vector<std::thread> threads;
  try {
    for (size_t i = 1; i < workers_; ++i) threads.emplace_back([this] { Work(); });
  } catch (...) {
    Stop(std::current_exception());
  }
  Work();
  for (std::thread& thread : threads) thread.join();
  if (failure_) std::rethrow_exception(failure_);
  return status_;
}

void OrderedRun::Work() {
  try {
    const std::unique_ptr<char[]> area(new char[kStreamArea]);
    InputItem item;
    while (Slot* slot = Take(item)) {
      SlotBuffer out_buffer(*this, *slot, false, area.get(), kStreamArea);
      SlotBuffer err_buffer(*this, *slot, true, nullptr, 0);
      std::ostream out(&out_buffer);
      std::ostream err(&err_buffer);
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
    changed_.wait(lock, [this] { return stopped_ || slots_.size() < window_; });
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
      std::string& held = to_err ? slot.err : slot.out;
      if (slot.out.size() + slot.err.size() + size <= kHeldBytes) {
        held.append(data, size);
        return true;
      }
      changed_.wait(lock);
    }
    lock.unlock();
    slot.writing = true;
    // No one else touches a head's held output.
    if (!WriteHeld(slot.out, slot.err)) return false;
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
    if (!head.out.empty() || !head.err.empty()) {
      std::string out = std::move(head.out);
      std::string err = std::move(head.err);
      lock.unlock();
      WriteHeld(out, err);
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

bool OrderedRun::WriteHeld(std::string& out, std::string& err) {
  const bool written = (err.empty() || WriteErr(err.data(), err.size())) &&
                       (out.empty() || WriteOut(out.data(), out.size()));
  std::string().swap(out);
  std::string().swap(err);
  return written;
}

}  // namespace

int RunInOrder(size_t workers, const NextInput& next, const InputWork& work, std::ostream& out,
               std::ostream& err) {
  OrderedRun run(workers, next, work, out, err);
  return run.Run();
}

}  // namespace orv
