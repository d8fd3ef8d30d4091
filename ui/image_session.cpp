#include "ui/image_session.h"

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "image/messages.h"
#include "image/win32_file_reader.h"
#include "image/win32_process.h"
#include "listings/export_listing.h"
#include "listings/format_notice.h"
#include "ui/fill_guard.h"
#include "ui/process_messages.h"
#include "ui/wide.h"

struct ImageSession::Impl {
  // A file, through `file`.
  explicit Impl(HANDLE file) : raw(file) {
    cached.emplace(*raw);
    image.emplace(*cached, CurrentImageBase);
  }
  // A module's memory.
  explicit Impl(const ModuleTarget& target) : memory(target.process) {
    const DWORD id = target.process_id;
    running.emplace(
        id, target.module, *memory,
        [id] {
          std::vector<orv::LoadedModule> modules;
          DWORD error = 0;
          ListProcessModules(id, modules, error);
          return modules;
        },
        OpenModuleFile);
    cached.emplace(running->Memory());
    image.emplace(*cached, target.module.base, orv::ImageLayout::kMapped);
    image->SetRunning(&*running);
  }

  // Whether `text` is new to this session: a fill of several lists says each notice once.
  bool FirstTime(const std::wstring& text) {
    for (const std::wstring& said : told) {
      if (said == text) return false;
    }
    told.push_back(text);
    return true;
  }
  void Tell(const std::wstring& text, UINT icon) {
    if (FirstTime(text))
      MessageBoxW(MainWindow, text.c_str(), ToWide(orv::kNoticeCaption).c_str(), icon | MB_OK);
  }

  std::optional<Win32FileReader> raw;
  std::optional<Win32ProcessMemory> memory;
  std::optional<orv::RunningModule> running;
  std::optional<orv::BlockCacheReader> cached;
  std::optional<orv::ImageContext> image;
  std::vector<std::wstring> told;
  bool read_error_told = false;
};

namespace {

// The module that the main window shows.
ModuleTarget CurrentTarget() {
  return {CurrentProcess.Get(), CurrentProcessId, CurrentModule};
}

}  // namespace

ImageSession::ImageSession()
    : impl_(ModuleIsOpen() ? new Impl(CurrentTarget()) : new Impl(CurrentFile.Get())) {}

ImageSession::ImageSession(HANDLE file) : impl_(new Impl(file)) {}

ImageSession::ImageSession(const ModuleTarget& target) : impl_(new Impl(target)) {}

ImageSession::~ImageSession() {
  delete impl_;
}

orv::ImageContext& ImageSession::Image() {
  return *impl_->image;
}

orv::AddressMap& ImageSession::Map() {
  return impl_->image->Map();
}

orv::RunningModule* ImageSession::Running() {
  return impl_->running ? &*impl_->running : nullptr;
}

void ImageSession::ShowOutOfRange(uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    MessageBoxW(MainWindow, ToWide(orv::kOutOfRangeText).c_str(),
                ToWide(orv::kNoticeCaption).c_str(), MB_ICONERROR | MB_OK);
  }
}

void ImageSession::ReportListing(const orv::ListingResult& result) {
  // A damaged table can fail a translation on every row: one notice tells them all.
  if (result.failed_translations > 0) impl_->Tell(ToWide(orv::kOutOfRangeText), MB_ICONERROR);
  // A window's table of cells is the only sink that refuses a row: at its bound.
  if (result.stopped) {
    wchar_t text[64];
    swprintf(text, 64, L"表项过多，只列出前 %llu 项", static_cast<unsigned long long>(result.rows));
    impl_->Tell(text, MB_ICONWARNING);
  }
  if (result.names_cut) impl_->Tell(ToWide(orv::NameSearchCutText()), MB_ICONWARNING);
  for (const char16_t* text : orv::FormatNoticeTexts(result.notices))
    impl_->Tell(ToWide(text), MB_ICONWARNING);
  ReportReadError();
  ReportSectionTableCut(result.section_table);
}

void ImageSession::ReportReadError() {
  if (impl_->raw) {
    if (!impl_->raw->ReadError().Failed() || impl_->read_error_told) return;
    impl_->read_error_told = true;
    ShowFileFailure(impl_->raw->ReadError());
    return;
  }
  orv::RunningModule& module = *impl_->running;
  const orv::FileError& file = module.FileFailure();
  if (file.Failed()) {
    impl_->Tell(L"无法读取模块的文件！(" + ToWide(module.Module().path) + L": " +
                    ToWide(orv::ReasonText(file)) + L")",
                MB_ICONERROR);
  }
  if (module.Memory().ReadError().Failed()) {
    impl_->Tell(ProcessReadFailureText(module.ProcessId(), module.Memory().ReadError()),
                MB_ICONERROR);
  } else if (!module.Memory().UnreadablePages().empty()) {
    impl_->Tell(ToWide(orv::UnreadablePagesText(module.Memory().UnreadablePages())),
                MB_ICONWARNING);
  }
}

void ImageSession::ReportSectionTableCut(const orv::SectionTableCut& listing_cut) {
  const orv::SectionTableCut cut = orv::SectionTableNotice(*impl_->image, listing_cut);
  if (cut.left_out > 0) impl_->Tell(ToWide(orv::SectionTableCutText(cut)), MB_ICONWARNING);
}
