#pragma once
#include <map>
#include <mutex>
#include <string>

// Run-time settings of a program from the UTF-8 file "settings.ini" beside it:
// "key=value" lines, blanks around key and value ignored, '#' lines are comments.
// Every operation may be called from any thread.
class CProgramSettings {
public:
    // The process-wide settings, read from the program's folder on first use.
    static CProgramSettings& Instance();
    // For tests that give this process another program folder: at its next use the
    // process-wide instance reads the file beside the program again, and values Set
    // before are gone.
    static void ForgetInstance();

    // Settings read from the file at path (Windows form); a missing or unreadable
    // file gives no settings.
    explicit CProgramSettings(const std::wstring& path);

    // The value of key, or defaultValue when the key is not set.
    std::string Get(const std::string& key, const std::string& defaultValue) const;

    // Sets key to value for this process only; the file is not written.
    void Set(const std::string& key, const std::string& value);

private:
    void Parse(const std::string& text);

    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_values;
};

// Keys of the launcher's settings.ini that say where it connects (see the README).
extern const char* const kServiceBaseSetting;  // "service_base": the publisher's services
extern const char* const kEventLogBaseSetting; // "event_log_base": the event-log service
extern const char* const kCaFileSetting;       // "ca_file": the CA bundle HTTPS trusts

// The base address of the publisher's services: service_base without trailing '/',
// by default "https://" followed by the build's service host.
std::string GetServiceBaseAddress();
// The host of the service base address, with ":port" when it names one; what the
// requests that are built as "https://host/path" put in.
std::string GetServiceHost();
// The CA bundle file (a Linux path) that every HTTPS request trusts in place of the
// system's; "" for the system's bundle. Verification itself is never switched off.
std::string GetCaFile();
