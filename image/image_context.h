// One image as the listings of one dump or one window fill read it: the file, its DOS
// and NT headers read once, its data directories under one rule, and its address map.
#pragma once

#include <cstdint>
#include <optional>

#include "image/address_map.h"
#include "image/file_reader.h"
#include "image/mapped_reader.h"
#include "image/pe_format.h"

namespace orv {

class RunningModule;

class ImageContext {
 public:
  // Translations with the header's image base, or with 0 when a signature check fails,
  // as a file that fails them is still read on.
  explicit ImageContext(FileReader& file);
  // Translations with `image_base`: the windows keep the one of the summary they show.
  // A module in memory is read in the mapped layout, with its base.
  ImageContext(FileReader& file, uint64_t image_base, ImageLayout layout = ImageLayout::kFile);
  ImageContext(const ImageContext&) = delete;
  ImageContext& operator=(const ImageContext&) = delete;

  FileReader& File() const { return file_; }
  const IMAGE_DOS_HEADER& Dos() const { return dos_; }
  const NtHeaders& Nt() const { return nt_; }
  ImageFormat Format() const { return nt_.format; }
  // "MZ" at the start and "PE\0\0" at e_lfanew.
  bool SignaturesPass() const;

  // Data directory entry `index`, or nothing when it is absent: both its fields are 0,
  // or it lies past NumberOfRvaAndSizes. The export and import entries (0 and 1) are
  // read whatever the count, as every reader of them always has; this is the one place
  // that says so.
  std::optional<IMAGE_DATA_DIRECTORY> Directory(int index) const;

  AddressMap& Map() { return map_; }
  // The image as the loader maps it, read by RVA: what the walks over its tables read.
  MappedReader& Mapped() { return mapped_; }
  ImageLayout Layout() const { return map_.Layout(); }
  // The running module that the image is the memory of, when it is one; what a table
  // that compares the memory with the file reads beside the image.
  RunningModule* Running() const { return running_; }
  void SetRunning(RunningModule* module) { running_ = module; }
  // How much of the section table its readers read: when headers lay past the end of the
  // file, the notice that the dump and the windows give once the listings have run.
  const SectionTableCut& SectionTable() const { return map_.SectionTable(); }

 private:
  FileReader& file_;
  IMAGE_DOS_HEADER dos_;
  NtHeaders nt_;
  AddressMap map_;
  MappedReader mapped_;
  RunningModule* running_ = nullptr;
};

}  // namespace orv
