#pragma once
#include "WinCommandLineTail.h"
#include "WinModule.h"
#include "WinTypes.h"

#include <string>

#ifndef SW_SHOWDEFAULT
#define SW_SHOWDEFAULT 10
#endif

// The entry of a Unicode Windows GUI-subsystem program, defined by the program.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

// Include this header in exactly one source file of a program that defines wWinMain:
// it is the Linux entry that calls wWinMain with the module handle and the command
// line after the program name.
int main()
{
    std::wstring rest = Win32CommandLineTail();
    return wWinMain(GetModuleHandleW(nullptr), nullptr, &rest[0], SW_SHOWDEFAULT);
}
