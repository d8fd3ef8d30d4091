#include "ui/image_session.h"

#include <cwchar>

#include "image/messages.h"
#include "image/win32_file_reader.h"
#include "listings/export_listing.h"
#include "listings/format_notice.h"
#include "ui/fill_guard.h"
#include "ui/wide.h"

struct ImageSession::Impl {
  explicit Impl(HANDLE file) : raw(file), cached(raw), image(cached, CurrentImageBase) {}

  Win32FileReader raw;
  orv::BlockCacheReader cached;
  orv::ImageContext image;
};

ImageSession::ImageSession() : impl_(new Impl(CurrentFile.Get())) {}

ImageSession::ImageSession(HANDLE file) : impl_(new Impl(file)) {}

ImageSession::~ImageSession() {
  delete impl_;
}

orv::ImageContext& ImageSession::Image() {
  return impl_->image;
}

orv::AddressMap& ImageSession::Map() {
  return impl_->image.Map();
}

void ImageSession::ShowOutOfRange(uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    MessageBoxW(MainWindow, ToWide(orv::kOutOfRangeText).c_str(),
                ToWide(orv::kNoticeCaption).c_str(), MB_ICONERROR | MB_OK);
  }
}

void ImageSession::ReportListing(const orv::ListingResult& result) {
  // A damaged table can fail a translation on every row: one notice tells them all.
  if (result.failed_translations > 0) ShowOutOfRange(1);
  // A window's table of cells is the only sink that refuses a row: at its bound.
  if (result.stopped) {
    wchar_t text[64];
    swprintf(text, 64, L"表项过多，只列出前 %llu 项", static_cast<unsigned long long>(result.rows));
    MessageBoxW(MainWindow, text, ToWide(orv::kNoticeCaption).c_str(), MB_ICONWARNING | MB_OK);
  }
  if (result.names_cut) {
    MessageBoxW(MainWindow, ToWide(orv::NameSearchCutText()).c_str(),
                ToWide(orv::kNoticeCaption).c_str(), MB_ICONWARNING | MB_OK);
  }
  for (const char16_t* text : orv::FormatNoticeTexts(result.notices))
    MessageBoxW(MainWindow, ToWide(text).c_str(), ToWide(orv::kNoticeCaption).c_str(),
                MB_ICONWARNING | MB_OK);
  ReportReadError();
  ReportSectionTableCut(result.section_table);
}

void ImageSession::ReportReadError() {
  if (impl_->raw.ReadError().Failed()) ShowFileFailure(impl_->raw.ReadError());
}

void ImageSession::ReportSectionTableCut(const orv::SectionTableCut& listing_cut) {
  // The listing and the map read the same table: either tells.
  const orv::SectionTableCut& cut =
      listing_cut.left_out > 0 ? listing_cut : impl_->image.SectionTable();
  if (cut.left_out == 0) return;
  MessageBoxW(MainWindow, ToWide(orv::SectionTableCutText(cut)).c_str(),
              ToWide(orv::kNoticeCaption).c_str(), MB_ICONWARNING | MB_OK);
}
