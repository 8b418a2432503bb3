#pragma once
#include <string>
#include "WinTypes.h"
#include "WinUtf8.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u

// Converts between a code page and wide text, with the Win32 counting rules:
// a length of -1 means NUL-terminated (the terminator is converted and counted);
// an output size of 0 asks for the needed size.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out, int outChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int chars, LPSTR out, int outBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

// The ANSI and OEM code pages are settings of the layer (UTF-8 unless set).
UINT GetACP();
UINT GetOEMCP();
void Win32SetAnsiCodePage(UINT codePage);
void Win32SetOemCodePage(UINT codePage);
