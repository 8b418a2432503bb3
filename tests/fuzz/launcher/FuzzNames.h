#pragma once
// Oracles shared by the launcher's targets for the names they make of a service's text.
#include <string>

#include "FuzzTarget.h"

namespace fuzznames {

// Upper-cased ASCII copy.
inline std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

// Whether Windows would open name (one path part) as a device or drop a trailing dot or
// blank from it: the names no safe name may be.
inline bool WindowsChangesName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..") return true;
    if (name.back() == L'.' || name.back() == L' ') return true;
    std::wstring stem = Upper(name.substr(0, name.find(L'.')));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (stem == device) return true;
    if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0)) {
        const wchar_t port = stem[3];
        if ((port >= L'0' && port <= L'9') || port == L'\u00B9' || port == L'\u00B2' || port == L'\u00B3') return true;
    }
    for (wchar_t c : name)
        if (c < 0x20 || c == 0x7f || std::wstring(L"\\/:*?\"<>|").find(c) != std::wstring::npos) return true;
    return false;
}

// path is "" or folder followed by one name that Windows keeps as it is.
inline void CheckOneNameInside(const std::wstring& folder, const std::wstring& path)
{
    if (path.empty()) return;
    FUZZ_CHECK(path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0);
    FUZZ_CHECK(!WindowsChangesName(path.substr(folder.size())));
}

// path is "" or folder followed by parts separated by '\', none of which Windows changes.
inline void CheckRelativePathInside(const std::wstring& folder, const std::wstring& path)
{
    if (path.empty()) return;
    FUZZ_CHECK(path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0);
    const std::wstring rest = path.substr(folder.size());
    size_t start = 0;
    while (true) {
        const size_t end = rest.find(L'\\', start);
        FUZZ_CHECK(
            !WindowsChangesName(rest.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
}

} // namespace fuzznames
