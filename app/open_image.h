// Choosing and opening an image ("eXe"), and the header summary of the main window.
#pragma once

#include <string_view>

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
// Puts the path in the title, checks the signatures of CurrentFile and shows its
// sixteen values and the notes after them (.NET, a TimeDateStamp that is a hash),
// storing CurrentImageBase, CurrentTimeStamp and CurrentTimeStampIsHash.
void ShowHeaderSummary();
