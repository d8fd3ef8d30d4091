#include "tools/module_commands.h"

#include <commdlg.h>

#include <cwchar>
#include <string>

#include "base/win32_output_file.h"
#include "image/messages.h"
#include "image/module_memory.h"
#include "image/text.h"
#include "image/win32_process.h"
#include "image/window_titles.h"
#include "listings/memory/file_comparison_listing.h"
#include "listings/memory/saved_image.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/list_view.h"
#include "ui/modal_window.h"
#include "ui/process_messages.h"
#include "ui/shared_state.h"
#include "ui/wide.h"
#include "ui/window_layout.h"

namespace {

// The comparison window's list (1057).
VirtualList comparison_list;

INT_PTR OnInitComparison(HWND window, const ModuleTarget& target) {
  // Named as the main window names a module's memory image.
  const std::u16string title = orv::TableWindowTitle(
      u"与文件比较", orv::ModuleImageName(target.process_id, target.module.path));
  SetWindowTextW(window, ToWide(title).c_str());
  if (!comparison_list.SetUp(GetDlgItem(window, IDC_TABLE_LIST), orv::kFileComparisonColumns))
    return FALSE;
  // The list takes what the window gains; the counts stay under it.
  const Anchor anchors[] = {{IDC_TABLE_LIST, 0, 0, 1, 1}, {IDC_COMPARISON_COUNTS, 0, 1, 1, 1}};
  AnchorControls(window, anchors);
  RunFill(window, [&target] {
    ImageSession session(target);
    FillList(session, comparison_list, orv::ListFileComparison);
  });
  // The counts of the last row stay in sight, however far the list scrolls.
  const orv::CellTable& rows = comparison_list.Table();
  if (rows.Rows() > 0 && rows.Cell(rows.Rows() - 1, 3) == orv::kTotalText) {
    const orv::CellView counts = rows.Cell(rows.Rows() - 1, 4);
    SetDlgItemTextW(window, IDC_COMPARISON_COUNTS, ToWide(counts).c_str());
  }
  return TRUE;
}

void ShowNotice(HWND owner, const std::wstring& text, UINT icon) {
  MessageBoxW(owner, text.c_str(), ToWide(orv::kNoticeCaption).c_str(), icon | MB_OK);
}

// "name_1234.ext": the module's file name with its process, as the save dialog proposes.
std::wstring ProposedName(const ModuleTarget& target) {
  std::wstring name = ToWide(orv::ModuleFileName(target.module.path));
  const size_t dot = name.rfind(L'.');
  const std::wstring suffix = L"_" + std::to_wstring(target.process_id);
  return dot == std::wstring::npos ? name + suffix : name.insert(dot, suffix);
}

}  // namespace

INT_PTR CALLBACK ModuleComparisonProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitComparison(window, *reinterpret_cast<const ModuleTarget*>(lparam));
    case WM_CLOSE:
      comparison_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

void CompareModuleWithFile(HWND owner, const ModuleTarget& target) {
  RunModalWindow(owner, IDD_MODULE_COMPARISON, ModuleComparisonProc,
                 reinterpret_cast<LPARAM>(&target));
}

void SaveModuleImage(HWND owner, const ModuleTarget& target) {
  wchar_t path[MAX_PATH] = {};
  const std::wstring proposed = ProposedName(target);
  wcsncpy(path, proposed.c_str(), MAX_PATH - 1);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = L"*.exe;*.dll\0*.exe;*.dll\0All Files\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&dialog)) return;

  Win32ProcessMemory memory(target.process);
  orv::ModuleMemoryReader module(memory, target.module.base, target.module.size);
  orv::BlockCacheReader cached(module);
  Win32OutputFile file;
  orv::FileError error;
  bool saved = file.Create(path, error);
  if (saved) {
    orv::SavedImage image(cached, target.module.base);
    saved = image.Write([&](const uint8_t* data, size_t size) {
      return file.Write(data, size, error);
    }) && file.Commit(error);
  }
  if (module.ReadError().Failed()) {
    ShowNotice(owner, ProcessReadFailureText(target.process_id, module.ReadError()), MB_ICONERROR);
    return;
  }
  if (!saved) {
    ShowNotice(
        owner,
        L"无法保存文件！(" + std::wstring(path) + L": " + ToWide(orv::ReasonText(error)) + L")",
        MB_ICONERROR);
    return;
  }
  std::wstring text = L"已保存到 " + std::wstring(path);
  if (!module.UnreadablePages().empty())
    text += L"\n" + ToWide(orv::UnreadablePagesText(module.UnreadablePages()));
  ShowNotice(owner, text, module.UnreadablePages().empty() ? MB_ICONINFORMATION : MB_ICONWARNING);
}
