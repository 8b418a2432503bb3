/*
 * Maps POSIX locale names to Windows language ids through a fixed table. It chooses the user's
 * interface language from an atomic override, or else from the environment. The override is read
 * on every call, so tests can set it from any thread without a lock.
 */
#include "WinLocale.h"
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// 0 means no override is set.
std::atomic<LANGID> g_override{0};

struct LanguageId {
    const char* language;
    const char* territory; // "" for the language's main id
    LANGID id;
};

const LanguageId kLanguageIds[] = {
    {"en", "", 0x0409},   {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09}, {"en", "IN", 0x4009}, {"en", "SG", 0x4809},
    {"zh", "", 0x0804},   {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404}, {"zh", "HK", 0x0C04}, {"zh", "SG", 0x1004},
    {"zh", "MO", 0x1404}, {"ja", "", 0x0411},   {"ko", "", 0x0412},   {"vi", "", 0x042A},   {"th", "", 0x041E},
    {"id", "", 0x0421},   {"de", "", 0x0407},   {"de", "AT", 0x0C07}, {"de", "CH", 0x0807}, {"de", "LU", 0x1007},
    {"fr", "", 0x040C},   {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C}, {"fr", "LU", 0x140C},
    {"es", "", 0x0C0A},   {"es", "MX", 0x080A}, {"es", "AR", 0x2C0A}, {"es", "CO", 0x240A}, {"es", "CL", 0x340A},
    {"es", "US", 0x540A}, {"pt", "", 0x0416},   {"pt", "BR", 0x0416}, {"pt", "PT", 0x0816}, {"ru", "", 0x0419},
    {"it", "", 0x0410},
};

const LANGID kEnglishUnitedStates = 0x0409;

} // namespace

LANGID Win32LanguageIdFromLocale(const std::string& locale)
{
    // Drops the codeset and modifier, then splits on '_' or '-'. For example, "pt_br.UTF-8@euro"
    // gives language "pt" and territory "BR", and so 0x0416.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    size_t split = name.find_first_of("_-");
    std::string language = name.substr(0, split), territory = split == std::string::npos ? "" : name.substr(split + 1);
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    LANGID main = 0;
    for (const LanguageId& entry : kLanguageIds) {
        if (language != entry.language) continue;
        // An exact territory match returns at once. Otherwise the language's "" entry is
        // remembered, so "de_BE" falls back to the main "de" id, 0x0407.
        if (territory == entry.territory) return entry.id;
        if (!*entry.territory) main = entry.id;
    }
    // A language not in the table, such as "C" or an empty name, gives English (United States).
    return main ? main : kEnglishUnitedStates;
}

LANGID GetUserDefaultUILanguage()
{
    LANGID forced = g_override.load();
    if (forced) return forced;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable is passed over as if unset. The first non-empty one decides, even when
        // its language is unknown: with LC_ALL="" and LANG=fr_FR the answer is the main "fr" id,
        // 0x040C.
        if (value && *value) return Win32LanguageIdFromLocale(value);
    }
    return kEnglishUnitedStates;
}

void Win32SetUiLanguageOverride(LANGID id)
{
    g_override = id;
}
