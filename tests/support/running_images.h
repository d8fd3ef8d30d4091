// A running process for the tests: a module built by the test, its file, the way it lies
// in memory (moved by the loader, its imports bound, a byte changed, a slot left
// unmoved), two libraries whose exports its imports name, and a process memory that
// holds them all, with pages that cannot be read and an end after a number of reads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "image/module_memory.h"
#include "image/running_module.h"

namespace orv::test {

class FakeProcess final : public ProcessMemory {
 public:
  void Place(uint64_t base, const std::vector<uint8_t>& bytes) { regions_[base] = &bytes; }
  // The page that holds `address` cannot be read.
  void MakeUnreadable(uint64_t address) { unreadable_.insert(address - address % kPageSize); }
  // The process ends before read number `reads` + 1.
  void EndAfter(uint64_t reads) { end_after_ = reads; }
  uint64_t Reads() const { return reads_; }

  bool Read(uint64_t address, uint8_t* out, size_t size) override;
  FileError Lost() override;

 private:
  std::map<uint64_t, const std::vector<uint8_t>*> regions_;
  std::set<uint64_t> unreadable_;
  uint64_t reads_ = 0;
  uint64_t end_after_ = UINT64_MAX;
};

// Where BuildTarget put things, as RVAs of the target.
struct TargetFacts {
  uint64_t file_base = 0;  // the file's ImageBase
  uint64_t base = 0;       // where the module lies
  uint32_t pointer = 4;    // the width of a pointer
  uint32_t image_base_field = 0;
  uint32_t patched = 0;     // a byte of .text changed in memory
  uint32_t moved_slot = 0;  // covered by the relocations, moved by the delta
  uint32_t kept_slot = 0;   // covered by them too, but left as the file has it
  uint32_t unreadable_page = 0;
  // The slots of alpha.dll!A1 (bound to it), alpha.dll!A2 (bound into alpha's code, past
  // its exports) and beta.dll's ordinal 5 (bound to an address of no module).
  uint32_t a1_slot = 0, a2_slot = 0, beta_slot = 0;
  uint64_t alpha_base = 0, beta_base = 0;
  uint64_t no_module = 0;
};

inline constexpr char16_t kTargetPath[] = u"C:\\m\\target.exe";

struct TargetImages {
  TargetFacts facts;
  std::vector<uint8_t> file;    // target.exe as its file holds it
  std::vector<uint8_t> memory;  // as it lies in memory at facts.base
  // The libraries, each laid out as it lies in memory.
  std::vector<uint8_t> alpha, beta;
};
// `rewrite_image_base`: the loader set the header's ImageBase in memory to the base.
TargetImages BuildTarget(bool pe32_plus, bool rewrite_image_base);

// The process of `images`: the target, alpha and beta at their bases, the target's
// unreadable page.
void PlaceTarget(const TargetImages& images, FakeProcess& process);

// The target as a running module of process 7 in `process`, whose file opens from
// `images.file` unless `file_gone`.
std::unique_ptr<RunningModule> RunningTarget(const TargetImages& images, FakeProcess& process,
                                             bool file_gone = false);

}  // namespace orv::test
