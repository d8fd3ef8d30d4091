#include "app/image_session.h"

#include "app/fill_guard.h"
#include "app/wide.h"
#include "app/win32_file_reader.h"
#include "image/messages.h"

namespace {

// Sessions alive now; more than one only if a fill were started inside another.
int active_sessions = 0;

}  // namespace

struct ImageSession::Impl {
  explicit Impl(NoticePolicy notice_policy)
      : raw(CurrentFile),
        cached(raw),
        map(cached, CurrentImageBase, [this] { OutOfRange(); }),
        policy(notice_policy) {}

  // A damaged table can fail a translation on every row; within one listing only the
  // first failure is shown, the rest go on silently with their failure value.
  void OutOfRange() {
    if (policy == NoticePolicy::kOncePerSession && shown > 0) return;
    ++shown;
    MessageBoxW(MainWindow, ToWide(orv::kOutOfRangeText).c_str(),
                ToWide(orv::kNoticeCaption).c_str(), MB_ICONERROR | MB_OK);
  }

  Win32FileReader raw;
  orv::BlockCacheReader cached;
  orv::AddressMap map;
  NoticePolicy policy;
  int shown = 0;
};

ImageSession::ImageSession(NoticePolicy policy) : impl_(new Impl(policy)) {
  ++active_sessions;
}

ImageSession::~ImageSession() {
  --active_sessions;
  delete impl_;
}

orv::FileReader& ImageSession::File() {
  return impl_->cached;
}

orv::AddressMap& ImageSession::Map() {
  return impl_->map;
}

int ImageSession::NoticesShown() const {
  return impl_->shown;
}

void ImageSession::ReportReadError() {
  if (impl_->raw.ReadError().Failed()) ShowFileFailure(impl_->raw.ReadError());
}

void ImageSession::ReportSectionTableCut(bool listing_cut) {
  if (!listing_cut && !impl_->map.SectionTableCut()) return;
  MessageBoxW(MainWindow, ToWide(orv::kSectionTableCutText).c_str(),
              ToWide(orv::kNoticeCaption).c_str(), MB_ICONWARNING | MB_OK);
}

bool ImageSession::Active() {
  return active_sessions > 0;
}
