// What a Win32 path names, told from the path alone, before anything is opened.
#pragma once

// Whether `path` lies in the device namespace, \\.\NAME, as NUL, CON, COM1 and the pipes
// (\\.\pipe\NAME) do once made whole; \\.\C:\... is a drive's file. Even a query of
// such a name's attributes may open it, and opening a pipe takes one of its instances.
bool NamesADevice(const wchar_t* path);
