#pragma once
#include "WinCodePage.h"
#include "WinCommandLine.h"
#include "WinCommandLineTail.h"
#include "WinModule.h"
#include "WinTypes.h"

#include <string>

#ifndef SW_SHOWDEFAULT
#define SW_SHOWDEFAULT 10
#endif

// The entry of a Windows GUI-subsystem program, defined by the program.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// Include this header in exactly one source file of a program that defines
// WinMain: it is the Linux entry that calls WinMain with the module handle and
// the command line after the program name, in the ANSI code page.
int main()
{
    const std::wstring rest = Win32CommandLineTail();
    std::string narrow(rest.size() * 4 + 1, '\0');
    const int bytes = WideCharToMultiByte(CP_ACP, 0, rest.c_str(), static_cast<int>(rest.size()), &narrow[0],
                                          static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
    return WinMain(GetModuleHandleW(nullptr), nullptr, &narrow[0], SW_SHOWDEFAULT);
}
