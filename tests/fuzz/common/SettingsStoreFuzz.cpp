// The settings text: any bytes read without harm, and what the writer makes of the
// result reads back as exactly the entries it can hold, in a well-formed file.
#include "FuzzTarget.h"
#include "config/ConfigText.h"

LAUNCHER_FUZZ_TARGET(SettingsStore)
{
    ConfigSectionMap read;
    ParseConfigText(FuzzText(data, size), read);

    ConfigSectionMap expected;
    for (const auto& section : read)
        for (const auto& entry : section.second)
            if (IsStorableEntry(section.first, entry.first, entry.second))
                expected[section.first][entry.first] = entry.second;

    const std::string written = FormatConfigText(read);
    ConfigSectionMap again;
    ConfigTextInfo info = ParseConfigText(written, again);
    FUZZ_CHECK(!info.malformed);
    FUZZ_CHECK(again == expected);
    FUZZ_CHECK(FormatConfigText(again) == written);
}
