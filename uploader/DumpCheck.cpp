#include "DumpCheck.h"

#include <vector>

namespace {

const char kKeyPrefix[] = "tool/orvane/pclauncher_dmp/Sandmere/32/";

std::wstring Normalised(const std::wstring& path)
{
    std::wstring out = path;
    for (auto& ch : out)
        if (ch == L'/') ch = L'\\';
    return out;
}

wchar_t FoldAscii(wchar_t ch)
{
    return (ch >= L'A' && ch <= L'Z') ? static_cast<wchar_t>(ch - L'A' + L'a') : ch;
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool AllOf(const std::string& text, bool (*pred)(char))
{
    for (const char ch : text)
        if (!pred(ch)) return false;
    return true;
}

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}
bool IsVersionChar(char ch)
{
    return IsDigit(ch) || ch == '.';
}
bool IsNameChar(char ch)
{
    return IsDigit(ch) || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '.' || ch == '-' || ch == '_';
}

} // namespace

std::wstring DumpFolderOf(const std::wstring& programDir)
{
    std::wstring dir = programDir;
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
    return dir + L"LauncherLog\\dump\\";
}

bool IsDumpPathInFolder(const std::wstring& path, const std::wstring& folder)
{
    const std::wstring p = Normalised(path);
    std::wstring f = Normalised(folder);
    if (f.empty()) return false;
    if (f.back() != L'\\') f += L'\\';
    if (p.size() <= f.size()) return false;
    for (size_t i = 0; i < f.size(); ++i)
        if (FoldAscii(p[i]) != FoldAscii(f[i])) return false;

    size_t start = f.size();
    for (;;) {
        const size_t at = p.find(L'\\', start);
        const std::wstring segment = p.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start);
        if (segment.empty() || segment == L"." || segment == L".." || segment.find(L':') != std::wstring::npos)
            return false;
        if (at == std::wstring::npos) return true;
        start = at + 1;
    }
}

bool IsCrashObjectKey(const std::string& key, const std::wstring& dumpPath)
{
    const std::string prefix = kKeyPrefix;
    if (key.compare(0, prefix.size(), prefix) != 0) return false;
    const std::vector<std::string> parts = Split(key.substr(prefix.size()), '/');
    if (parts.size() != 3) return false;
    const std::string& date = parts[0];
    const std::string& version = parts[1];
    const std::string& name = parts[2];
    const std::string suffix = ".dmp";
    if (date.size() != 8 || !AllOf(date, IsDigit) || !AllOf(version, IsVersionChar) || name.size() <= suffix.size() ||
        !AllOf(name, IsNameChar) || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;

    const std::wstring normalised = Normalised(dumpPath);
    const size_t slash = normalised.rfind(L'\\');
    const std::wstring fileName = slash == std::wstring::npos ? normalised : normalised.substr(slash + 1);
    if (fileName.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (fileName[i] != static_cast<wchar_t>(static_cast<unsigned char>(name[i]))) return false;
    return true;
}
