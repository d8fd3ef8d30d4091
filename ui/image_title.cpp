#include "ui/image_title.h"

#include <iterator>

#include "image/running_module.h"
#include "image/window_titles.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

std::u16string OpenImageName() {
  if (ModuleIsOpen()) return orv::ModuleImageName(CurrentProcessId, CurrentModule.path);
  if (!FileIsOpen()) return {};
  return orv::ModuleFileName(FromWide(CurrentPath));
}

void TitleWithOpenImage(HWND window) {
  wchar_t caption[256] = {};
  GetWindowTextW(window, caption, static_cast<int>(std::size(caption)));
  const std::u16string title = orv::TableWindowTitle(FromWide(caption), OpenImageName());
  SetWindowTextW(window, ToWide(title).c_str());
}
