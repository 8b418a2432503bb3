/*
 * Turns a key=value file into a map: ReadWholeFile reads the raw bytes, Load splits them into
 * lines and trims them with Trimmed, and Get and Set read and overwrite the same map. Load clears
 * the map first, so a failed read leaves it empty and values set earlier are lost.
 */
#include "CUploaderSettings.h"

#include "WinFile.h"
#include "WinHandle.h"

namespace {

std::string Trimmed(const std::string& text)
{
    // Trims spaces, tabs, CR and LF at both ends; "  a=b \r" gives "a=b", and an all-blank text
    // gives empty.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool ReadWholeFile(const std::wstring& path, std::string& content)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD got = 0;
    bool ok = true;
    for (;;) {
        if (!ReadFile(file, buffer, sizeof(buffer), &got, nullptr)) {
            ok = false;
            break;
        }
        // A zero-byte read marks the end; a failed read returns false after keeping the part
        // already appended.
        if (got == 0) break;
        content.append(buffer, got);
    }
    CloseHandle(file);
    return ok;
}

} // namespace

bool CUploaderSettings::Load(const std::wstring& path)
{
    m_values.clear();
    std::string content;
    if (!ReadWholeFile(path, content)) return false;
    // Drops a UTF-8 byte order mark so that it does not become part of the first key.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    size_t start = 0;
    // The <= lets a last line without '\n' be read; after a final '\n' one empty line is seen and
    // skipped.
    while (start <= content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        const std::string line = Trimmed(content.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trimmed(line.substr(0, eq));
        // Splits at the first '=', so "a=b=c" stores "b=c" under "a"; a repeated key keeps the
        // later value.
        if (!key.empty()) m_values[key] = Trimmed(line.substr(eq + 1));
    }
    return true;
}

void CUploaderSettings::Set(const std::string& key, const std::string& value)
{
    m_values[key] = value;
}

std::string CUploaderSettings::Get(const std::string& key, const std::string& fallback) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? fallback : it->second;
}
