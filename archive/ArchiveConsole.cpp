/*
 * Console output helpers for the archive wrapper. Text goes to the standard output and is flushed
 * at once, paths are turned into OEM code page text before printing, and Win32 errors become
 * HRESULTs.
 */
#include "ArchiveConsole.h"

#include <cstdio>
#include <vector>

void ConsoleWrite(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string ToOemText(const std::wstring& text)
{
    if (text.empty()) return std::string();
    const int chars = static_cast<int>(text.size());
    // The first pass asks for "_" in place of missing characters. When that call fails, the second
    // pass runs without a default character, which code pages such as UTF-8 require.
    for (const char* defaultChar : {"_", static_cast<const char*>(nullptr)}) {
        const int bytes = WideCharToMultiByte(CP_OEMCP, 0, text.data(), chars, nullptr, 0, defaultChar, nullptr);
        if (bytes <= 0) continue;
        std::vector<char> out(static_cast<size_t>(bytes));
        if (WideCharToMultiByte(CP_OEMCP, 0, text.data(), chars, out.data(), bytes, defaultChar, nullptr) == bytes)
            return std::string(out.data(), out.size());
    }
    // A path the code page cannot take at all is shown with its ASCII characters only.
    std::string out;
    for (wchar_t c : text) out.push_back(c > 0 && c < 0x80 ? static_cast<char>(c) : '_');
    return out;
}

void ConsoleErrorLines(const char* message, const std::wstring& path)
{
    ConsoleWrite(std::string("Error: ") + message + "\n" + ToOemText(path) + "\n");
}

HRESULT HResultFromError(DWORD error)
{
    // HRESULT_FROM_WIN32(0) is S_OK, so a failure with no recorded error would otherwise read as
    // success.
    if (error == 0) return E_FAIL;
    return HRESULT_FROM_WIN32(error);
}

HRESULT HResultFromLastError()
{
    return HResultFromError(GetLastError());
}
