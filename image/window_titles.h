// How the windows name the image whose cells they show: the main window after the
// program's name, every table window after its table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// A module's memory image: "进程 1234 的内存映像 - C:\path\module.dll".
std::u16string ModuleImageName(uint32_t process_id, std::u16string_view path);

// A table window's caption: the table, then whose cells it shows, "区段表 — kernel32.dll";
// the table alone when no image is open (an empty `image`).
std::u16string TableWindowTitle(std::u16string_view table, std::u16string_view image);

}  // namespace orv
