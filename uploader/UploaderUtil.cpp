/*
 * Small Windows helpers for the uploader: strict conversion between UTF-8 and wide text, a test
 * that a file exists, and the running program's folder.
 */
#include "UploaderUtil.h"

#include "WinCodePage.h"
#include "WinFile.h"
#include "WinModule.h"

#include <vector>

std::wstring Utf8ToWide(const char* text)
{
    std::wstring wide;
    if (text) Win32FromUtf8Strict(text, wide);
    return wide;
}

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    Win32ToUtf8Strict(text, out);
    return out;
}

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ProgramDir()
{
    // 32768 characters fit the longest path Windows allows, so the module name is not cut short.
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), length);
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}
