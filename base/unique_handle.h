// Owns a handle of the platform and closes it on every path: a Win32 HANDLE, a find
// handle, a folder stream. `Traits` says what the handle is, which values hold none and
// how a held one closes:
//   using Value = ...;
//   static Value None();            // the value of an empty owner
//   static bool Holds(Value value); // whether `value` is a handle to close
//   static void Close(Value value);
#pragma once

#include <utility>

namespace orv {

template <typename Traits>
class UniqueHandleOf {
 public:
  using Value = typename Traits::Value;

  UniqueHandleOf() = default;
  explicit UniqueHandleOf(Value handle) : handle_(handle) {}
  ~UniqueHandleOf() { Reset(); }
  UniqueHandleOf(const UniqueHandleOf&) = delete;
  UniqueHandleOf& operator=(const UniqueHandleOf&) = delete;
  UniqueHandleOf(UniqueHandleOf&& other) noexcept : handle_(other.Release()) {}
  UniqueHandleOf& operator=(UniqueHandleOf&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Value Get() const { return handle_; }
  bool Valid() const { return Traits::Holds(handle_); }
  // Closes the handle held, if any, and holds `handle` instead.
  void Reset(Value handle = Traits::None()) {
    if (Valid()) Traits::Close(handle_);
    handle_ = handle;
  }
  // Gives the handle up without closing it.
  Value Release() { return std::exchange(handle_, Traits::None()); }

 private:
  Value handle_ = Traits::None();
};

}  // namespace orv
