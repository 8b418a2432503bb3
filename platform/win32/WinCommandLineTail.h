#pragma once
#include "WinCommandLine.h"

#include <string>

// The process command line after the program's name and the blanks behind it, as the
// entry of a Windows program receives it.
inline std::wstring Win32CommandLineTail()
{
    std::wstring line = GetCommandLineW();
    size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        at = line.find(L'"', 1);
        at = at == std::wstring::npos ? line.size() : at + 1;
    } else {
        at = line.find_first_of(L" \t");
        if (at == std::wstring::npos) at = line.size();
    }
    while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
    return line.substr(at);
}
