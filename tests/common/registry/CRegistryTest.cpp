/*
 * Tests CRegistry's WriteString and ReadString against HKEY_CURRENT_USER inside a CSandbox. SetRaw
 * stores values through the Win32 calls directly, so ReadString can be tried on types and sizes
 * that WriteString does not produce. The tests cover key creation, long values that need a second
 * query, characters that take two units, each value type, and failures, including a read-only
 * hive. TearDown makes the hive writable again after a test that locked it.
 */
#include <gtest/gtest.h>
#include <Win32.h>
#include <WinRegistry.h>
#include "Sandbox.h"
#include "registry/CRegistry.h"

namespace {

const std::wstring kKey = L"SOFTWARE\\CRegistryTest";

// Members are built in declaration order, so m_sandbox exists before m_registry and is destroyed
// after it.
class CRegistryTest : public ::testing::Test {
protected:
    void TearDown() override { Win32SetRegistryHiveReadOnly(HKEY_CURRENT_USER, false); }

    // Writes size raw bytes with the given type under kKey, creating the key if needed. ASSERT
    // inside it only ends this helper, not the test.
    static void SetRaw(const std::wstring& name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size));
        RegCloseKey(key);
    }

    CSandbox m_sandbox;
    CRegistry m_registry;
};

TEST_F(CRegistryTest, WritesUnderMissingParentsAndReadsBack)
{
    // None of A, B or C exists yet, so WriteString has to create every missing parent key.
    ASSERT_EQ(ERROR_SUCCESS, m_registry.WriteString(L"SOFTWARE\\A\\B\\C", L"Path", L"D:\\Games\\Quillon\\"));
    std::wstring value;
    DWORD type = 99;
    EXPECT_EQ(ERROR_SUCCESS, m_registry.ReadString(L"SOFTWARE\\A\\B\\C", L"Path", value, &type));
    EXPECT_EQ(L"D:\\Games\\Quillon\\", value);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    std::wstring untyped;
    EXPECT_EQ(ERROR_SUCCESS, m_registry.ReadString(L"SOFTWARE\\A\\B\\C", L"Path", untyped));
    EXPECT_EQ(value, untyped);

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\A\\B\\C", 0, KEY_READ, &key));
    DWORD bytes = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Path", nullptr, &type, nullptr, &bytes));
    // The path has 17 characters, so the stored size is (17 + 1) * 2 = 36 bytes.
    EXPECT_EQ((value.size() + 1) * 2, bytes); // stored with its terminator
    RegCloseKey(key);
}

TEST_F(CRegistryTest, LongValuesTakeTheSecondQuery)
{
    // 129 characters fill the first 260-byte buffer exactly with the terminator; the others need more.
    for (size_t length : {129u, 130u, 300u, 5000u}) {
        std::wstring text;
        for (size_t i = 0; i < length; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
        // Every length overwrites the same value "Long", so each read sees only the text just
        // written.
        ASSERT_EQ(ERROR_SUCCESS, m_registry.WriteString(kKey, L"Long", text));
        std::wstring value;
        DWORD type = 0;
        EXPECT_EQ(ERROR_SUCCESS, m_registry.ReadString(kKey, L"Long", value, &type)) << length;
        EXPECT_EQ(text, value) << length;
    }
}

TEST_F(CRegistryTest, CharactersOutsideTheBmpCountTwice)
{
    // There are 128 + 1 + 3 = 132 characters, but the emoji takes two units. That gives 133 units
    // plus the terminator, or 268 bytes, which is more than the first 260-byte buffer.
    std::wstring text = std::wstring(128, L'x') + static_cast<wchar_t>(0x1F600) + L"end";
    ASSERT_EQ(ERROR_SUCCESS, m_registry.WriteString(kKey, L"Emoji", text));
    std::wstring value;
    DWORD type = 0;
    ASSERT_EQ(ERROR_SUCCESS, m_registry.ReadString(kKey, L"Emoji", value, &type));
    EXPECT_EQ(text, value);
}

TEST_F(CRegistryTest, TextTypesComeBackRawAndOtherTypesLeaveTheValue)
{
    // 18 bytes is the 8 characters of the text plus a terminator. The multi-string below is 5
    // units, or 10 bytes.
    SetRaw(L"Expand", REG_EXPAND_SZ, L"%TEMP%\\x", 18);
    const WCHAR multi[] = {L'a', 0, L'b', 0, 0};
    SetRaw(L"Multi", REG_MULTI_SZ, multi, 10);
    DWORD number = 7;
    SetRaw(L"Number", REG_DWORD, &number, 4);
    SetRaw(L"Empty", REG_SZ, L"", 2);
    SetRaw(L"NoBytes", REG_SZ, nullptr, 0);

    struct Case {
        const wchar_t* name;
        std::wstring expected;
        DWORD type;
    };
    for (const Case& c :
         {Case{L"Expand", L"%TEMP%\\x", REG_EXPAND_SZ}, Case{L"Multi", std::wstring(multi, 4), REG_MULTI_SZ},
          Case{L"Number", L"unchanged", 0}, Case{L"Empty", L"", REG_SZ}, Case{L"NoBytes", L"", REG_SZ}}) {
        std::wstring value = L"unchanged";
        DWORD type = 99;
        EXPECT_EQ(ERROR_SUCCESS, m_registry.ReadString(kKey, c.name, value, &type)) << c.name;
        EXPECT_EQ(c.expected, value) << c.name;
        EXPECT_EQ(c.type, type) << c.name;
    }
}

TEST_F(CRegistryTest, FailuresLeaveTheCallersValueAlone)
{
    std::wstring value = L"before";
    DWORD type = 99;
    // A missing key and a missing value both give ERROR_FILE_NOT_FOUND, and neither the text nor
    // the type is touched.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, m_registry.ReadString(L"SOFTWARE\\Missing", L"x", value, &type));
    EXPECT_EQ(L"before", value);
    EXPECT_EQ(99u, type);
    ASSERT_EQ(ERROR_SUCCESS, m_registry.WriteString(kKey, L"Other", L"1"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, m_registry.ReadString(kKey, L"Missing", value, &type));
    EXPECT_EQ(L"before", value);

    // With the hive read-only, writes to an existing key or a new key are both refused, while
    // reads still succeed.
    Win32SetRegistryHiveReadOnly(HKEY_CURRENT_USER, true);
    EXPECT_EQ(ERROR_ACCESS_DENIED, m_registry.WriteString(kKey, L"Other", L"2"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, m_registry.WriteString(L"SOFTWARE\\New", L"x", L"2"));
    EXPECT_EQ(ERROR_SUCCESS, m_registry.ReadString(kKey, L"Other", value, &type));
    EXPECT_EQ(L"1", value);
}

} // namespace
