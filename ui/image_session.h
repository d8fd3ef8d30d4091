// What one fill of a window (a viewer's opening, one click, one conversion) needs to
// read the current image: the image read once through a reader on CurrentFile, or on the
// memory of CurrentModule, with a block cache, with its address map; and what the window
// says once the fill is done.
#pragma once

#include <utility>

#include "image/address_map.h"
#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/row_sink.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"

// A module of a running process, read from its memory.
struct ModuleTarget {
  HANDLE process;  // open for reading; stays the giver's
  uint32_t process_id;
  orv::LoadedModule module;
};

// Construct only while FileIsOpen(). Lives for one fill; reads the file afresh.
class ImageSession {
 public:
  ImageSession();
  // Reads through `file`, one of the caller's that lives longer than the session: a fill
  // in the background reads through a handle of its own.
  explicit ImageSession(HANDLE file);
  // The memory of `target` rather than the current image, with the module's base.
  explicit ImageSession(const ModuleTarget& target);
  ~ImageSession();
  ImageSession(const ImageSession&) = delete;
  ImageSession& operator=(const ImageSession&) = delete;

  // The headers as they were when the session began; translations with CurrentImageBase.
  orv::ImageContext& Image();
  orv::AddressMap& Map();
  // The module read, or null for a file.
  orv::RunningModule* Running();
  // Shows the out-of-range notice `count` times, owned by MainWindow.
  static void ShowOutOfRange(uint64_t count);
  // Once a listing's rows show: the out-of-range notice once if any of its translations
  // failed, the row bound's notice when the window's table was full, the name search's
  // notice when it ended at its budget, then what
  // ReportReadError and ReportSectionTableCut say. Each notice comes once in a session,
  // however many of its listings meet the same thing.
  void ReportListing(const orv::ListingResult& result);
  // Called once the fill has written what it read: when a read of the file failed in
  // it, shows the open-failure message with the reason, once. The rows read stay. Of a
  // module: the process that could no longer be read, the pages that could not be read
  // (read as zeros), and its file that a comparison could not read.
  void ReportReadError();
  // Called at the same time: when the section table ran past the end of the file, for the
  // fill's own listing (`listing_cut`) or for a translation, shows the notice that says
  // so, once; never for a file without a PE header, which has no section table.
  void ReportSectionTableCut(const orv::SectionTableCut& listing_cut = {});

 private:
  struct Impl;
  Impl* impl_;
};

// One fill of `list` in `session`: the rows that `listing` (ImageContext&, CellTable&) ->
// ListingResult gives go into a fresh table, which the list shows however the listing
// ends; then the session reports the listing.
template <typename Listing>
void FillList(ImageSession& session, VirtualList& list, Listing&& listing) {
  orv::ListingResult result;
  {
    ListFill fill(list);
    result = listing(session.Image(), fill.Rows());
  }
  session.ReportListing(result);
}

// The same in a session of its own.
template <typename Listing>
void FillList(VirtualList& list, Listing&& listing) {
  ImageSession session;
  FillList(session, list, std::forward<Listing>(listing));
}
