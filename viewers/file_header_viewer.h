// The dialog procedure of the file header viewer (template 111), the Detail beside 特征值:
// every field of the file header and each Characteristics flag; the rows of
// PointerToSymbolTable and NumberOfSymbols open the symbol table.
#pragma once

#include <windows.h>

INT_PTR CALLBACK FileHeaderViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
