#include "ui/image_session.h"

#include <cwchar>
#include <optional>
#include <string>

#include "image/messages.h"
#include "image/win32_file_reader.h"
#include "image/win32_process.h"
#include "listings/export_listing.h"
#include "listings/format_notice.h"
#include "ui/fill_guard.h"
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

  std::optional<Win32FileReader> raw;
  std::optional<Win32ProcessMemory> memory;
  std::optional<orv::RunningModule> running;
  std::optional<orv::BlockCacheReader> cached;
  std::optional<orv::ImageContext> image;
};

namespace {

// The module that the main window shows.
ModuleTarget CurrentTarget() {
  return {CurrentProcess.Get(), CurrentProcessId, CurrentModule};
}

void ShowNotice(const std::wstring& text, UINT icon) {
  MessageBoxW(MainWindow, text.c_str(), ToWide(orv::kNoticeCaption).c_str(), icon | MB_OK);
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
  if (impl_->raw) {
    if (impl_->raw->ReadError().Failed()) ShowFileFailure(impl_->raw->ReadError());
    return;
  }
  orv::RunningModule& module = *impl_->running;
  const std::wstring process = std::to_wstring(module.ProcessId());
  const orv::FileError& file = module.FileFailure();
  if (file.Failed()) {
    ShowNotice(L"无法读取模块的文件！(" + ToWide(module.Module().path) + L": " +
                   ToWide(orv::ReasonText(file)) + L")",
               MB_ICONERROR);
  }
  if (module.Memory().ReadError().Failed()) {
    ShowNotice(L"无法读取进程 " + process + L" 的内存！(" +
                   ToWide(orv::ReasonText(module.Memory().ReadError())) + L")",
               MB_ICONERROR);
  } else if (!module.Memory().UnreadablePages().empty()) {
    ShowNotice(ToWide(orv::UnreadablePagesText(module.Memory().UnreadablePages())), MB_ICONWARNING);
  }
}

void ImageSession::ReportSectionTableCut(const orv::SectionTableCut& listing_cut) {
  // The listing and the map read the same table: either tells.
  const orv::SectionTableCut& cut =
      listing_cut.left_out > 0 ? listing_cut : impl_->image->SectionTable();
  if (cut.left_out == 0) return;
  MessageBoxW(MainWindow, ToWide(orv::SectionTableCutText(cut)).c_str(),
              ToWide(orv::kNoticeCaption).c_str(), MB_ICONWARNING | MB_OK);
}
