/*
 * Tests how the interface language is chosen and named. It covers the system UI language mapped
 * through a fixed id table, a stored registry value that takes precedence, the swap to the
 * server's codes for the two Chinese variants, and the display-name table. A test hook overrides
 * the system UI language id, and TearDown sets it back to 0 after every test.
 */
#include <gtest/gtest.h>
#include <Win32.h>
#include <WinLocale.h>
#include <WinRegistry.h>
#include "Sandbox.h"
#include "StringUtil.h"
#include "language/LanguageSelection.h"
#include "registry/CRegistry.h"

namespace {

class LanguageSelection : public ::testing::Test {
protected:
    void TearDown() override { Win32SetUiLanguageOverride(0); }
    void SetRegistryLanguage(const std::wstring& code)
    {
        // A failed ASSERT inside this void helper returns only from the helper, not from the
        // calling test.
        ASSERT_EQ(ERROR_SUCCESS, CRegistry().WriteString(L"SOFTWARE\\QARTEX", L"Language", code));
    }
    CSandbox m_sandbox;
};

TEST_F(LanguageSelection, SystemLanguageMapsOnlyTheSixKnownIds)
{
    // Two English ids both map to en, so the six entries yield five codes; any id not in the table
    // falls back to en.
    const std::pair<LANGID, const wchar_t*> cases[] = {
        {0x0804, L"zh-Hans"},
        {0x0404, L"zh-Hant"},
        {0x0412, L"ko"},
        {0x042A, L"vi"},
        {0x0409, L"en"},
        {0x0809, L"en"},
        // Japanese has a table but no entry, Hong Kong Chinese neither: both fall back.
        {0x0411, L"en"},
        {0x0C04, L"en"},
        {0x0407, L"en"},
        {0x1004, L"en"},
    };
    for (const auto& c : cases) {
        Win32SetUiLanguageOverride(c.first);
        // The id is printed in hex on failure.
        EXPECT_EQ(c.second, GetSystemDefaultLanguage()) << std::hex << c.first;
    }
    EXPECT_EQ(6u, LanguageCodeByLcid.size());
}

TEST_F(LanguageSelection, RegistryValueIsTakenAsStoredAndEmptyFallsBack)
{
    // The override gives ko, so each fallback below can be told apart from the en default.
    Win32SetUiLanguageOverride(0x0412);
    EXPECT_EQ(L"ko", GetLanguageFromRegistry()); // no key yet
    SetRegistryLanguage(L"ja");
    EXPECT_EQ(L"ja", GetLanguageFromRegistry());
    // The stored value is returned without being checked against any known code.
    SetRegistryLanguage(L"xx-made-up");
    EXPECT_EQ(L"xx-made-up", GetLanguageFromRegistry());
    // An empty stored value counts as absent and falls back to the system language.
    SetRegistryLanguage(L"");
    EXPECT_EQ(L"ko", GetLanguageFromRegistry());
}

TEST_F(LanguageSelection, ServerCodesReplaceOnlyTheTwoChineseCodes)
{
    // Only exact matches are replaced. A change of case or a trailing space leaves the code as it
    // is, and empty text passes through.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"zh-Hans", L"cn"},      {L"zh-Hant", L"zh"},        {L"ja", L"ja"}, {L"en", L"en"}, {L"zh-hans", L"zh-hans"},
        {L"ZH-HANT", L"ZH-HANT"}, {L"zh-Hans ", L"zh-Hans "}, {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, ToServerLanguageCode(c.first)) << WStringToUtf8(c.first);

    SetRegistryLanguage(L"zh-Hans");
    EXPECT_EQ(L"cn", ToServerLanguageCode(GetLanguageFromRegistry()));
}

TEST_F(LanguageSelection, LanguageListShowsFiveNamesInCodeOrder)
{
    std::vector<std::wstring> codes, names;
    // Iteration follows the byte order of the codes, which is why en comes first and zh-Hans
    // precedes zh-Hant.
    for (const auto& entry : LanguageNameByCode) {
        codes.push_back(entry.first);
        names.push_back(entry.second);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"en", L"ko", L"vi", L"zh-Hans", L"zh-Hant"}), codes);
    EXPECT_EQ((std::vector<std::wstring>{L"English", L"한국어", L"Tiếng Việt", L"简体中文", L"繁體中文"}), names);
    // The two names must refer to one object, not two copies with equal contents.
    EXPECT_EQ(&LanguageNameByCode, &LanguageDisplayNames);
}

TEST_F(LanguageSelection, CodesAreTheTableNames)
{
    // Pins each constant's text, including the server codes cn and zh, so any changed constant
    // fails here.
    EXPECT_EQ((std::vector<std::wstring>{L"zh-Hans", L"zh-Hant", L"en", L"ja", L"de", L"es", L"fr", L"id", L"ko", L"pt",
                                         L"th", L"vi", L"cn", L"zh"}),
              (std::vector<std::wstring>{kLangZhHans, kLangZhHant, kLangEn, kLangJa, kLangDe, kLangEs, kLangFr, kLangId,
                                         kLangKo, kLangPt, kLangTh, kLangVi, kServerLangZhHans, kServerLangZhHant}));
}

} // namespace
