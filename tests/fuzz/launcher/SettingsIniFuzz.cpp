// A program's "settings.ini": any bytes read without harm; a setting written after them
// on a line of its own is read as written; and the addresses the launcher makes of its
// settings are built from what they hold without an exception escaping.
#include "FuzzTarget.h"

#include "CProgramSettings.h"
#include "StringUtil.h"

#include <cstdio>
#include <string>

LAUNCHER_FUZZ_TARGET(SettingsIni)
{
    const std::string text = FuzzText(data, size) + "\n  fuzz_probe =  a value = with equals \t\r\n";
    FILE* out = std::fopen((FuzzScratchFolder() + "/settings.ini").c_str(), "wb");
    FUZZ_CHECK(out != nullptr);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);

    const CProgramSettings settings(Utf8ToWString("Z:" + (FuzzScratchFolder() + "/settings.ini")));
    FUZZ_CHECK(settings.Get("fuzz_probe", "") == "a value = with equals");
    FUZZ_CHECK(settings.Get("", "none") == "none");
    FUZZ_CHECK(settings.Get("fuzz probe that no line sets", "none") == "none");

    // The launcher's own values, as the services' addresses are made of them.
    CProgramSettings& own = CProgramSettings::Instance();
    const char* const keys[] = {kServiceBaseSetting, kEventLogBaseSetting, kCaFileSetting};
    std::string saved[3];
    for (int i = 0; i < 3; ++i) saved[i] = own.Get(keys[i], "");
    try {
        for (const char* key : keys) own.Set(key, settings.Get(key, text.substr(0, 200)));
        const std::string base = GetServiceBaseAddress();
        FUZZ_CHECK(base.compare(0, 8, "https://") == 0 || base.compare(0, 8, "HTTPS://") == 0 || base.size() > 8);
        FUZZ_CHECK(base.back() != '/');
        FUZZ_CHECK(GetServiceHost().find('/') == std::string::npos);
        GetCaFile();
    } catch (...) {
        FUZZ_CHECK(!"the settings let an exception escape");
    }
    for (int i = 0; i < 3; ++i) own.Set(keys[i], saved[i]);
}
