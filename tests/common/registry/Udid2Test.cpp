/*
 * Tests GetOrCreateUdid2, which returns the identifier stored under kUdidKey and makes a new one
 * when none is there. Some tests start this same program again as a child process. The global
 * Udid2Child environment sees UDID2_TEST_CHILD, prints the identifier after a marker line and
 * exits before any test runs. Udid2OfAnotherProcess starts that child on the sandbox's registry
 * folder and reads the identifier back, so a test can check that the value holds across processes.
 * The tests also cover deletion, a read-only hive and a value of the wrong type.
 */
#include <gtest/gtest.h>
#include <Win32.h>
#include <WinRegistry.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "ChildProcess.h"
#include "Sandbox.h"
#include "StringUtil.h"
#include "registry/CRegistry.h"
#include "registry/Udid2.h"

namespace {

// The key under HKEY_CURRENT_USER that holds the UDID2 value.
const std::wstring kUdidKey = L"SOFTWARE\\VEXAORVANE";

// A child run of this program that prints GetOrCreateUdid2 and ends.
class Udid2Child : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!std::getenv("UDID2_TEST_CHILD")) return;
        // The leading newline puts the marker at the start of its own line, after whatever gtest
        // has already printed.
        std::printf("\nUDID2=%s\n", WStringToUtf8(GetOrCreateUdid2(kUdidKey)).c_str());
        std::fflush(stdout);
        // _exit ends the child at once, without running any test or atexit handler. The output is
        // flushed just before because of that.
        _exit(0);
    }
};
// Registering at static initialisation makes the check run in every start of the program,
// including child runs.
const auto* g_udid2Child = ::testing::AddGlobalTestEnvironment(new Udid2Child);

std::string Udid2TestProgram()
{
    char buffer[4096];
    // readlink does not write a terminator, so only the n bytes it returns are used. On failure
    // the result is an empty path.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring Udid2OfAnotherProcess()
{
    CChildResult result =
        RunChild({Udid2TestProgram(), "--gtest_filter=Udid2.KeptAcrossProcessesAndRemadeAfterDeletion"},
                 {"UDID2_TEST_CHILD=1", "LAUNCHER_REGISTRY_DIR=" + Win32RegistryFolder()});
    EXPECT_EQ(0, result.exitCode) << result.err;
    // gtest writes its banner first; the answer is the line after the marker.
    size_t at = result.out.find("\nUDID2=");
    if (at == std::string::npos) return L"";
    // 7 is the length of the marker "\nUDID2=".
    std::string line = result.out.substr(at + 7);
    return Utf8ToWString(line.substr(0, line.find('\n')));
}

// Accepts exactly 32 characters from 0-9 and A-F. Lowercase hex is rejected.
bool IsUdid2Text(const std::wstring& text)
{
    if (text.size() != 32) return false;
    for (wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
    return true;
}

void DeleteUdid2()
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kUdidKey.c_str(), 0, KEY_ALL_ACCESS, &key));
    // Removes only the value and keeps the key, so the next call has to make a new identifier.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, L"UDID2"));
    RegCloseKey(key);
}

TEST(Udid2, MadeOnceStoredAndRemadeAfterDeletion)
{
    CSandbox sandbox;
    std::wstring first = GetOrCreateUdid2(kUdidKey);
    EXPECT_TRUE(IsUdid2Text(first)) << WStringToUtf8(first);
    // A second call must return the stored value and not make another one.
    EXPECT_EQ(first, GetOrCreateUdid2(kUdidKey));
    std::wstring stored;
    DWORD type = 0;
    ASSERT_EQ(ERROR_SUCCESS, CRegistry().ReadString(kUdidKey, L"UDID2", stored, &type));
    EXPECT_EQ(first, stored);

    DeleteUdid2();
    std::wstring second = GetOrCreateUdid2(kUdidKey);
    EXPECT_TRUE(IsUdid2Text(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(second, GetOrCreateUdid2(kUdidKey));
}

TEST(Udid2, KeptAcrossProcessesAndRemadeAfterDeletion)
{
    CSandbox sandbox;
    std::wstring made = Udid2OfAnotherProcess();
    EXPECT_TRUE(IsUdid2Text(made)) << WStringToUtf8(made);
    EXPECT_EQ(made, GetOrCreateUdid2(kUdidKey));
    EXPECT_EQ(made, Udid2OfAnotherProcess());

    DeleteUdid2();
    std::wstring remade = Udid2OfAnotherProcess();
    EXPECT_TRUE(IsUdid2Text(remade));
    EXPECT_NE(made, remade);
    EXPECT_EQ(remade, GetOrCreateUdid2(kUdidKey));
}

TEST(Udid2, UnwritableRegistryStillGivesAFreshIdentifier)
{
    CSandbox sandbox;
    Win32SetRegistryHiveReadOnly(HKEY_CURRENT_USER, true);
    // Nothing can be stored, so each call makes a new identifier, and the two must differ.
    std::wstring a = GetOrCreateUdid2(kUdidKey), b = GetOrCreateUdid2(kUdidKey);
    Win32SetRegistryHiveReadOnly(HKEY_CURRENT_USER, false);
    EXPECT_TRUE(IsUdid2Text(a));
    EXPECT_TRUE(IsUdid2Text(b));
    EXPECT_NE(a, b);
}

TEST(Udid2, ValueOfAnotherTypeGivesEmptyText)
{
    CSandbox sandbox;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, kUdidKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    DWORD number = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"UDID2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4));
    RegCloseKey(key);
    // A DWORD stored under UDID2 makes the call return empty text, not a new identifier.
    EXPECT_EQ(L"", GetOrCreateUdid2(kUdidKey));
}

} // namespace
