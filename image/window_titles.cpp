#include "image/window_titles.h"

#include "image/text.h"

namespace orv {

std::u16string ModuleImageName(uint32_t process_id, std::u16string_view path) {
  return u"进程 " + Decimal(process_id) + u" 的内存映像 - " + std::u16string(path);
}

std::u16string TableWindowTitle(std::u16string_view table, std::u16string_view image) {
  std::u16string title(table);
  if (!image.empty()) title.append(u" — ").append(image);
  return title;
}

}  // namespace orv
