#include "app/open_image.h"

#include <windows.h>

#include <commdlg.h>

#include <cwchar>
#include <string>
#include <string_view>
#include <utility>

#include "image/header_summary.h"
#include "image/image_context.h"
#include "image/messages.h"
#include "image/win32_file_reader.h"
#include "image/win32_process.h"
#include "image/window_titles.h"
#include "listings/summary_notes.h"
#include "res/resource.h"
#include "ui/current_image.h"
#include "ui/fill_guard.h"
#include "ui/process_messages.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace {

// The sixteen values and the notes after them.
void EmptySummaryFields() {
  for (int field = IDC_FIELD_FIRST; field <= IDC_FIELD_LAST; ++field) {
    SetDlgItemTextW(MainWindow, field, L"");
  }
  for (int note = IDC_NOTE_FIRST; note <= IDC_NOTE_LAST; ++note)
    SetDlgItemTextW(MainWindow, note, L"");
}

void ShowFileMessage(const char16_t* text, UINT icon) {
  MessageBoxW(MainWindow, ToWide(text).c_str(), ToWide(orv::kNoticeCaption).c_str(), icon | MB_OK);
}

// Everything after the choice, the same for the dialog, the command line and a drop.
void OpenChosenImage() {
  CurrentFile.Reset();
  CurrentProcess.Reset();
  // Read access alone: the image is never written, and asking for more would refuse
  // read-only files and every program that is running.
  orv::FileError error;
  CurrentFile.Reset(OpenFileForReading(CurrentPath, &error));
  if (!FileIsOpen()) {
    ShowFileFailure(error);
    ClearHeaderSummary();
    return;
  }
  ShowHeaderSummary();
}

}  // namespace

void OpenImageFile() {
  if (ChooseImageFile()) OpenChosenImage();
}

void OpenImagePath(std::wstring_view path) {
  // What does not fit the dialog's buffer never comes out of the dialog either.
  if (path.empty() || path.size() >= MAX_PATH) return;
  path.copy(CurrentPath, path.size());
  CurrentPath[path.size()] = L'\0';
  OpenChosenImage();
}

int ChooseImageFile() {
  wchar_t path[MAX_PATH] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = MainWindow;
  dialog.lpstrFilter = L"*.exe\0*.exe\0*.dll\0*.dll\0All Files\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&dialog)) return 0;
  wcsncpy(CurrentPath, path, MAX_PATH - 1);
  CurrentPath[MAX_PATH - 1] = L'\0';
  return 1;
}

void ClearHeaderSummary() {
  EmptySummaryFields();
  SetWindowTextW(MainWindow, ToWide(orv::kTitle).c_str());
}

namespace {

// The memory image's failures: the process that could not be read.
void ShowModuleFailure(const orv::FileError& error) {
  const std::wstring text = ProcessReadFailureText(CurrentProcessId, error);
  MessageBoxW(MainWindow, text.c_str(), ToWide(orv::kNoticeCaption).c_str(), MB_ICONERROR | MB_OK);
}

// The summary of the image that `file` reads, in `layout`.
void ShowSummaryOf(orv::FileReader& file, orv::ImageLayout layout) {
  orv::HeaderSummary summary = orv::ReadHeaderSummary(file);
  // A file that gives no summary shows none: no field may keep the previous image's value
  // under this file's name, and the translations and the converter start from 0, as the
  // dump's do for such a file.
  if (file.ReadError().Failed() || summary.check != orv::SignatureCheck::kOk) {
    EmptySummaryFields();
    CurrentImageBase = 0;
    CurrentTimeStamp = 0;
    CurrentTimeStampIsHash = false;
  }
  // Headers that could not be read are no summary: the file stays as a rejected one does.
  if (file.ReadError().Failed()) {
    if (layout == orv::ImageLayout::kMapped) {
      ShowModuleFailure(file.ReadError());
    } else {
      ShowFileFailure(file.ReadError());
    }
    return;
  }
  if (summary.check == orv::SignatureCheck::kNoMz) {
    ShowFileMessage(orv::kNoMzText, MB_ICONWARNING);
    return;
  }
  if (summary.check == orv::SignatureCheck::kNoPe) {
    ShowFileMessage(orv::kNoPeText, MB_ICONWARNING);
    return;
  }
  // A module's addresses are those of its base, whatever its header says.
  const uint64_t base =
      layout == orv::ImageLayout::kMapped ? CurrentModule.base : summary.image_base;
  for (size_t i = 0; i < summary.texts.size(); ++i) {
    const int field = IDC_FIELD_FIRST + static_cast<int>(i);  // sixteen fields
    SetDlgItemTextW(MainWindow, field, ToWide(summary.texts[i]).c_str());
    if (field == IDC_FIELD_IMAGE_BASE) CurrentImageBase = base;
    if (field == IDC_FIELD_NUMBER_OF_SECTIONS) {
      CurrentTimeStamp = summary.time_stamp;
    }
  }
  // The notes read the directories, through the same code as the dump's summary.
  orv::ImageContext image(file, base, layout);
  const orv::SummaryNotes notes = orv::ReadSummaryNotes(image);
  for (size_t i = 0; i < notes.texts.size(); ++i) {
    SetDlgItemTextW(MainWindow, IDC_NOTE_FIRST + static_cast<int>(i),
                    ToWide(notes.texts[i]).c_str());
  }
  CurrentTimeStampIsHash = notes.StampIsHash();
}

}  // namespace

void ShowHeaderSummary() {
  // The path goes into the title before any check, so a rejected file is named too.
  const std::wstring title =
      ToWide(orv::kTitle) + L" - " +
      (ModuleIsOpen() ? ToWide(orv::ModuleImageName(CurrentProcessId, CurrentModule.path))
                      : std::wstring(CurrentPath));
  SetWindowTextW(MainWindow, title.c_str());
  CurrentImageReader image;
  ShowSummaryOf(image.Reader(), image.Layout());
}

void OpenModuleImage(uint32_t process_id, const orv::LoadedModule& module) {
  CurrentFile.Reset();
  CurrentProcess.Reset();
  ProcessOpenFailure failure;
  UniqueHandle process = OpenProcessForReading(process_id, failure);
  if (!process.Valid()) {
    ShowProcessOpenFailure(MainWindow, process_id, failure);
    ClearHeaderSummary();
    return;
  }
  CurrentProcess = std::move(process);
  CurrentProcessId = process_id;
  CurrentModule = module;
  const std::wstring path = ToWide(module.path);
  wcsncpy(CurrentPath, path.c_str(), MAX_PATH - 1);
  CurrentPath[MAX_PATH - 1] = L'\0';
  ShowHeaderSummary();
}
