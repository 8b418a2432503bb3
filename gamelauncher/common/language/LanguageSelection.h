#pragma once
#include <map>
#include <string>

// Language codes: the names of the skin's language tables and the two server codes.
extern const std::wstring kLangZhHans; // Simplified Chinese
extern const std::wstring kLangZhHant; // Traditional Chinese
extern const std::wstring kLangEn;     // English, the fallback
extern const std::wstring kLangJa;
extern const std::wstring kLangDe;
extern const std::wstring kLangEs;
extern const std::wstring kLangFr;
extern const std::wstring kLangId;
extern const std::wstring kLangKo;
extern const std::wstring kLangPt;
extern const std::wstring kLangTh;
extern const std::wstring kLangVi;
extern const std::wstring kServerLangZhHans; // "cn"
extern const std::wstring kServerLangZhHant; // "zh"

// Windows user-interface language id to language code; filled before the entry point
// runs and read-only afterwards.
extern const std::map<int, std::wstring> LanguageCodeByLcid;
// The languages a user can choose, code to the name the language list shows, in code order.
extern const std::map<std::wstring, std::wstring> LanguageNameByCode;
// The same table under the name the settings window knows it by.
extern const std::map<std::wstring, std::wstring>& LanguageDisplayNames;

// The code of the user's interface language, "en" when it has none of ours.
std::wstring GetSystemDefaultLanguage();
// The value "Language" under HKEY_CURRENT_USER\SOFTWARE\<game code> as it is stored,
// or GetSystemDefaultLanguage when it is missing or empty.
std::wstring GetLanguageFromRegistry();
// The code the publisher's services expect: "cn" for "zh-Hans", "zh" for "zh-Hant",
// any other code unchanged (exact comparison).
std::wstring ToServerLanguageCode(const std::wstring& code);
