/*
 * Tells the user in a modal error box why a fill or a file read failed, and returns once it is
 * closed.
 */
#include "ui/fill_guard.h"

#include <string>

#include "image/messages.h"
#include "image/text.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

void ShowFillFailure(HWND owner, const char* what) {
  std::wstring text = L"内存不足！";
  if (what != nullptr) text = L"程序内部错误：" + ToWide(orv::FromUtf8(what));
  MessageBoxW(owner, text.c_str(), ToWide(orv::kNoticeCaption).c_str(), MB_ICONERROR | MB_OK);
}

void ShowFileFailure(const orv::FileError& error) {
  // Only kNotRegularFile has wording of its own; other kinds put the system's reason between the
  // brackets, even when it is empty.
  const std::u16string reason = error.kind == orv::FileError::Kind::kNotRegularFile
                                    ? std::u16string(u"不是普通文件")
                                    : error.system_reason;
  const std::wstring text = ToWide(orv::kCannotOpenText) + L"(" + ToWide(reason) + L")";
  MessageBoxW(MainWindow, text.c_str(), ToWide(orv::kNoticeCaption).c_str(), MB_ICONERROR | MB_OK);
}
