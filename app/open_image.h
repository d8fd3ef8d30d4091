// Choosing and opening an image ("eXe"), and the header summary of the main window.
#pragma once

// Runs the open-file dialog, closes the current file, opens the chosen one and shows
// its header summary.
void OpenImageFile();
// The open-file dialog. On success CurrentPath holds the chosen path and the result is
// nonzero; on cancel or failure nothing changes and the result is 0.
int ChooseImageFile();
// Empties the sixteen value fields and sets the base title.
void ClearHeaderSummary();
// Puts the path in the title, checks the signatures of CurrentFile and shows its
// sixteen values, storing CurrentImageBase and CurrentTimeStamp.
void ShowHeaderSummary();
