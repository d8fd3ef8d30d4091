// The image named on the program's command line, as Windows passes it from a shortcut,
// from files dragged onto the program's icon, or from Open with.
#pragma once

#include <string>

// The path in `arguments`, the command line after the program's name. A quoted path is
// taken up to its closing quote: the first of several. An unquoted text is taken whole
// when a file or folder of that name exists (a path with spaces that nobody quoted),
// and otherwise up to its first space. Empty when there is none.
std::wstring ImagePathOfArguments(const wchar_t* arguments);
