/*
 * Holds key=value settings from settings.ini beside the program in one process-wide object whose
 * map is guarded by a mutex, so Get and Set work from any thread. ForgetInstance only marks the
 * object stale; the next Instance() rereads the file and replaces the map, dropping values that
 * were only Set in memory. The functions at the end derive the service base address, its host and
 * the CA bundle path from these values.
 */
#include "CProgramSettings.h"

#include "PathUtil.h"
#include "Win32.h"

#include <atomic>
#include <strings.h>
#include <vector>

namespace {

const wchar_t kFileName[] = L"settings.ini";
const char kHttpsScheme[] = "https://";
// Set by ForgetInstance: the next Instance() reads the file again.
std::atomic<bool> g_instanceStale{false};

std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// True only when the file opened and every read succeeded; a missing file leaves the settings
// empty.
bool ReadWholeFile(const std::wstring& path, std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    text.clear();
    std::vector<char> chunk(4096);
    DWORD got = 0;
    bool ok = true;
    for (;;) {
        if (!ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        text.append(chunk.data(), got);
    }
    CloseHandle(file);
    return ok;
}

} // namespace

CProgramSettings& CProgramSettings::Instance()
{
    // Built from the file on the first call.
    static CProgramSettings settings(GetModuleDir() + kFileName);
    // exchange clears the flag, so only one caller reloads per ForgetInstance; the file is read
    // outside the lock, and only the copy happens under it.
    if (g_instanceStale.exchange(false)) {
        CProgramSettings fresh(GetModuleDir() + kFileName);
        std::lock_guard<std::mutex> hold(settings.m_lock);
        settings.m_values = fresh.m_values;
    }
    return settings;
}

void CProgramSettings::ForgetInstance()
{
    g_instanceStale = true;
}

CProgramSettings::CProgramSettings(const std::wstring& path)
{
    std::string text;
    if (ReadWholeFile(path, text)) Parse(text);
}

void CProgramSettings::Parse(const std::string& text)
{
    size_t at = 0;
    // Editors on Windows like to start UTF-8 files with a byte-order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    // Lines split on '\n'; Trim removes a trailing '\r'.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // The first '=' splits the line, so "a = b=c" gives key "a" and value "b=c". A later
        // duplicate key replaces the earlier one.
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Trim(line.substr(0, equals));
        if (!key.empty()) m_values[key] = Trim(line.substr(equals + 1));
    }
}

std::string CProgramSettings::Get(const std::string& key, const std::string& defaultValue) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_values.find(key);
    // Returns a copy taken under the lock.
    return found == m_values.end() ? defaultValue : found->second;
}

void CProgramSettings::Set(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_values[key] = value;
}

const char* const kServiceBaseSetting = "service_base";
const char* const kEventLogBaseSetting = "event_log_base";
const char* const kCaFileSetting = "ca_file";

std::string GetServiceBaseAddress()
{
    std::string base = CProgramSettings::Instance().Get(kServiceBaseSetting, "");
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Only an https address is taken: the services' answers decide what is installed.
    const size_t schemeLength = sizeof(kHttpsScheme) - 1;
    const bool https = base.size() > schemeLength && strncasecmp(base.c_str(), kHttpsScheme, schemeLength) == 0;
    if (!https) base = std::string(kHttpsScheme) + LAUNCHER_SERVICE_HOST_TEXT;
    return base;
}

std::string GetServiceHost()
{
    std::string host = GetServiceBaseAddress();
    const size_t scheme = host.find("://");
    if (scheme != std::string::npos) host.erase(0, scheme + 3);
    const size_t path = host.find('/');
    if (path != std::string::npos) host.erase(path);
    return host;
}

std::string GetCaFile()
{
    // Empty when the setting is absent.
    return CProgramSettings::Instance().Get(kCaFileSetting, "");
}
