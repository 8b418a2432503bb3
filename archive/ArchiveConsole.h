#pragma once
#include <string>
#include "Win32.h"

// The wrapper's few messages go to the standard output, which the windowed
// launcher does not show; they are kept for runs from a console.

// Writes text to the standard output as it is.
void ConsoleWrite(const std::string& text);

// Text in the OEM code page, with "_" for characters that it lacks.
std::string ToOemText(const std::wstring& text);

// Writes "Error: <message>", a line feed, the path in the OEM code page and a line feed.
void ConsoleErrorLines(const char* message, const std::wstring& path);

// The HRESULT that Windows forms from a Win32 error; E_FAIL for error 0.
HRESULT HResultFromError(DWORD error);

// HResultFromError of the calling thread's last error.
HRESULT HResultFromLastError();
