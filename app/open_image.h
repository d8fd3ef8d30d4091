// Choosing and opening an image ("eXe"), and the header summary of the main window.
#pragma once

#include <cstdint>
#include <string_view>

#include "image/running_module.h"

// Runs the open-file dialog, closes the current file, opens the chosen one and shows
// its header summary.
void OpenImageFile();
// Takes `path` (from the command line or a drop) as the dialog's choice and goes on as
// OpenImageFile does: the same open, messages, failure handling and title. An empty
// path, or one longer than the dialog's buffer holds, is no choice: nothing changes.
void OpenImagePath(std::wstring_view path);
// The open-file dialog. On success CurrentPath holds the chosen path and the result is
// nonzero; on cancel or failure nothing changes and the result is 0.
int ChooseImageFile();
// Empties the sixteen value fields and the notes, and sets the base title.
void ClearHeaderSummary();
// 查看 in the task manager: closes the current file and shows the memory image of
// `module` in process `process_id` instead, read afresh at every fill as a file is. A
// process that cannot be opened is said as the task manager says it, and nothing is open.
void OpenModuleImage(uint32_t process_id, const orv::LoadedModule& module);
// Puts the path in the title (of a module: that it is the memory image of its process), checks the
// signatures of CurrentFile and shows its sixteen values and the notes after them (.NET, a
// TimeDateStamp that is a hash), storing CurrentImageBase, CurrentTimeStamp and
// CurrentTimeStampIsHash.
void ShowHeaderSummary();
