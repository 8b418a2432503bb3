#include "ShellUtil.h"
#include <Win32.h>
#include <WinShellExecute.h>
#include <cwctype>

namespace {

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (static_cast<wchar_t>(towlower(text[i])) != prefix[i]) return false;
    }
    return true;
}

} // namespace

bool IsWebAddress(const std::wstring& url)
{
    size_t hostAt = 0;
    if (StartsWithNoCase(url, L"http://"))
        hostAt = 7;
    else if (StartsWithNoCase(url, L"https://"))
        hostAt = 8;
    else
        return false;
    if (hostAt >= url.size() || url[hostAt] == L'/' || url[hostAt] == L'?' || url[hostAt] == L'#') return false;
    for (wchar_t c : url) {
        if (c <= L' ' || c == 0x7f) return false;
    }
    return true;
}

void OpenUrl(std::wstring url)
{
    // The address goes to the shell only when it is a web address: any other text
    // (a program, a document, another scheme) could run something. There is no
    // second try with a browser's command line.
    if (!IsWebAddress(url)) return;
    ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
