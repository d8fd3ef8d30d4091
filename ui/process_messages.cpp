#include "ui/process_messages.h"

#include <string>

#include "image/file_reader.h"
#include "ui/wide.h"

void ShowProcessOpenFailure(HWND owner, uint32_t process_id, const ProcessOpenFailure& failure) {
  std::wstring text;
  switch (failure.kind) {
    case ProcessOpenFailure::Kind::kNoSuchProcess:
      text = L"进程 " + std::to_wstring(process_id) + L" 不存在！";
      break;
    case ProcessOpenFailure::Kind::kSixtyFourBit:
      text = L"这是64位进程，请使用64位版本的Orvaldin查看其模块";
      break;
    default:
      text = L"打开进程失败！(错误代码: " + std::to_wstring(failure.code) + L")";
      break;
  }
  MessageBoxW(owner, text.c_str(), L"Tip", MB_OK | MB_ICONERROR);
}

std::wstring ProcessReadFailureText(uint32_t process_id, const orv::FileError& error) {
  return L"无法读取进程 " + std::to_wstring(process_id) + L" 的内存！(" +
         ToWide(orv::ReasonText(error)) + L")";
}
