// Why a file, a folder or a list could not be opened or read.
#pragma once

#include <string>

namespace orv {

// A value that each front end words itself.
struct FileError {
  enum class Kind { kNone, kNotRegularFile, kSystem };
  Kind kind = Kind::kNone;
  std::u16string system_reason;  // the platform's own words, for kSystem
  bool Failed() const { return kind != Kind::kNone; }
};

}  // namespace orv
