/*
 * Reads an image's headers once and sets up its address translation, which the mapped reader then
 * shares. Directory lookups afterwards use the stored headers.
 */
#include "image/image_context.h"

#include "image/layout.h"

namespace orv {

// The members' declaration order matters: SignaturesPass runs while map_ is being built and needs
// dos_ and nt_ filled.
ImageContext::ImageContext(FileReader& file)
    : file_(file),
      dos_(ReadDosHeader(file)),
      nt_(ReadNtHeaders(file, dos_.e_lfanew)),
      map_(file, SignaturesPass() ? nt_.ImageBase() : 0),
      mapped_(file, map_) {}

ImageContext::ImageContext(FileReader& file, uint64_t image_base, ImageLayout layout)
    : file_(file),
      dos_(ReadDosHeader(file)),
      nt_(ReadNtHeaders(file, dos_.e_lfanew)),
      map_(file, image_base, layout),
      mapped_(file, map_) {}

bool ImageContext::SignaturesPass() const {
  return dos_.e_magic == kDosSignature && nt_.Signature() == kNtSignature;
}

std::optional<IMAGE_DATA_DIRECTORY> ImageContext::Directory(int index) const {
  if (index < 0 || index >= kDataDirectoryCount) return std::nullopt;
  // With a count of 1, entry 1 still passes but entry 2 does not.
  const bool counted =
      index <= kDirectoryImport || static_cast<uint32_t>(index) < nt_.NumberOfRvaAndSizes();
  const IMAGE_DATA_DIRECTORY& entry = nt_.DataDirectory(index);
  if (!counted || !DirectoryPresent(entry)) return std::nullopt;
  return entry;
}

}  // namespace orv
