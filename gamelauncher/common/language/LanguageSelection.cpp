/*
 * Works out the launcher's language code: a value under the game's registry key wins; otherwise
 * the user's UI language ID is looked up in a table, with English as the fallback. It also maps
 * codes to display names and converts the two Chinese codes into the server's own codes. The maps
 * copy the code strings during dynamic initialization, which runs in declaration order within this
 * file.
 */
#include "language/LanguageSelection.h"
#include <Win32.h>
#include <WinLocale.h>
#include "StringUtil.h"
#include "registry/CRegistry.h"

// The codes come first: the maps below are built from them in the same translation unit.
const std::wstring kLangZhHans = L"zh-Hans";
const std::wstring kLangZhHant = L"zh-Hant";
const std::wstring kLangEn = L"en";
const std::wstring kLangJa = L"ja";
const std::wstring kLangDe = L"de";
const std::wstring kLangEs = L"es";
const std::wstring kLangFr = L"fr";
const std::wstring kLangId = L"id";
const std::wstring kLangKo = L"ko";
const std::wstring kLangPt = L"pt";
const std::wstring kLangTh = L"th";
const std::wstring kLangVi = L"vi";
const std::wstring kServerLangZhHans = L"cn";
const std::wstring kServerLangZhHant = L"zh";

// An LCID missing here falls back to en in GetSystemDefaultLanguage.
const std::map<int, std::wstring> LanguageCodeByLcid = {
    {2052, kLangZhHans}, // 0x0804 Chinese (PRC)
    {1028, kLangZhHant}, // 0x0404 Chinese (Taiwan)
    {1042, kLangKo},     // 0x0412 Korean
    {1066, kLangVi},     // 0x042A Vietnamese
    {1033, kLangEn},     // 0x0409 English (United States)
    {2057, kLangEn},     // 0x0809 English (United Kingdom)
};

const std::map<std::wstring, std::wstring> LanguageNameByCode = {
    {kLangEn, L"English"},      {kLangKo, L"한국어"},       {kLangVi, L"Tiếng Việt"},
    {kLangZhHans, L"简体中文"}, {kLangZhHant, L"繁體中文"},
};

// A reference to the same map, not a copy.
const std::map<std::wstring, std::wstring>& LanguageDisplayNames = LanguageNameByCode;

std::wstring GetSystemDefaultLanguage()
{
    // Example: 1042 gives "ko"; an LCID without an entry, such as 1041, gives "en".
    auto it = LanguageCodeByLcid.find(static_cast<int>(GetUserDefaultUILanguage()));
    return it == LanguageCodeByLcid.end() ? kLangEn : it->second;
}

std::wstring GetLanguageFromRegistry()
{
    CRegistry registry;
    std::wstring value;
    DWORD type = 0;
    // The result of ReadString is not checked: a missing value or a failed read leaves value
    // empty, which falls back to the system language.
    registry.ReadString(FormatWString(L"SOFTWARE\\%s", Utf8ToWString(LAUNCHER_GAME_CODE_TEXT).c_str()), L"Language",
                        value, &type);
    // A stored value is returned as it is, without being checked against the tables.
    return value.empty() ? GetSystemDefaultLanguage() : value;
}

std::wstring ToServerLanguageCode(const std::wstring& code)
{
    // "zh-Hans" becomes "cn" and "zh-Hant" becomes "zh"; any other code, such as "ko", passes
    // through unchanged.
    if (code == kLangZhHans) return kServerLangZhHans;
    if (code == kLangZhHant) return kServerLangZhHant;
    return code;
}
