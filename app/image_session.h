// What one fill of a window (a viewer's opening, one click, one conversion) needs to
// read the current file: a reader on CurrentFile with a block cache, and the address
// map whose out-of-range notice is the message box owned by MainWindow.
#pragma once

#include "app/shared_state.h"
#include "image/address_map.h"
#include "image/file_reader.h"

enum class NoticePolicy {
  kOncePerSession,  // a listing: the first failed translation shows the notice, the rest are silent
  kEveryTime,       // a conversion: every failed translation shows it
};

// Construct only while FileIsOpen(). Lives for one fill; reads the file afresh.
class ImageSession {
 public:
  explicit ImageSession(NoticePolicy policy);
  ~ImageSession();
  ImageSession(const ImageSession&) = delete;
  ImageSession& operator=(const ImageSession&) = delete;

  orv::FileReader& File();
  orv::AddressMap& Map();
  int NoticesShown() const;
  // Called once the fill has written what it read: when a read of the file failed in
  // it, shows the open-failure message with the reason, once. The rows read stay.
  void ReportReadError();
  // Called at the same time: when the section table was cut at its bound, by the fill's
  // own listing (`listing_cut`) or by a translation, shows the notice that says so, once.
  void ReportSectionTableCut(bool listing_cut = false);

  // True while a session lives, that is while a fill is under way. Only a notice's
  // nested message loop can deliver a command then; a window that must not start a
  // second fill inside the first (the import viewer's upper list, the calculator's
  // convert button) ignores the command.
  static bool Active();

 private:
  struct Impl;
  Impl* impl_;
};
