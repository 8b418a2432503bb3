/*
 * Stress test that kills a process in the middle of large registry writes and then checks the
 * hive. Each of 20 rounds resets two values and hands the alternating write lambda and a delay
 * from KillDelayUs to KillDuringWrites. It then reads both values back, looks for a ".damaged"
 * file in the registry folder, and makes one more write. finishedRounds counts the rounds in which
 * a write finished before the kill.
 */
#include <gtest/gtest.h>

#include <Win32.h>
#include <WinRegistry.h>

#include <filesystem>
#include <vector>

#include "KillLoop.h"
#include "Sandbox.h"

namespace {

const wchar_t kKillKey[] = L"SOFTWARE\\RegistryKillTest";
// Values large enough that a kill often lands inside the hive's replacement.
const std::wstring kOld(16 * 1024, L'a');
const std::wstring kNew(16 * 1024, L'b');

LONG SetText(const wchar_t* name, const std::wstring& text)
{
    HKEY key = nullptr;
    // Creates the key when it is missing. The byte size includes the terminator: 16384 characters
    // take (16384+1)*2 = 32770 bytes.
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, kKillKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(key);
    return rc;
}

LONG QueryText(const wchar_t* name, std::wstring& text)
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, kKillKey, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return rc;
    // 16 spare characters let a full 16384-character value plus its terminator fit. The buffer is
    // zero-filled, so assign stops at a NUL even when the query fails.
    std::vector<WCHAR> buffer(kOld.size() + 16, 0);
    DWORD bytes = static_cast<DWORD>(buffer.size() * 2);
    DWORD type = 0;
    rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &bytes);
    RegCloseKey(key);
    text.assign(buffer.data());
    return rc;
}

bool HasDamagedCopy()
{
    for (const auto& entry : std::filesystem::directory_iterator(Win32RegistryFolder()))
        if (entry.path().string().find(".damaged") != std::string::npos) return true;
    return false;
}

} // namespace

// A process killed at any point of a registry write leaves the old or the new value
// whole in an undamaged hive, and the next write works.
TEST(RegistryKillTest, KilledWriteLeavesTheOldOrTheNewValueWhole)
{
    CSandbox sandbox;
    // Even i writes kNew and odd i writes kOld, so consecutive writes always change the value.
    const auto write = [](int i) { SetText(L"Big", i % 2 == 0 ? kNew : kOld); };
    // The measured write time sets the range of kill delays, so kills land within a write.
    const int writeUs = MeasureWriteUs(write);
    int finishedRounds = 0;
    for (unsigned round = 0; round < 20; ++round) {
        ASSERT_EQ(ERROR_SUCCESS, SetText(L"Big", kOld));
        ASSERT_EQ(ERROR_SUCCESS, SetText(L"Version", L"1.0.2"));
        CKillRound kill = KillDuringWrites(write, KillDelayUs(writeUs), round);
        finishedRounds += kill.finishedWrites > 0;

        std::wstring big, version;
        ASSERT_EQ(ERROR_SUCCESS, QueryText(L"Big", big)) << "round " << round;
        // Anything but one whole value fails, such as a mix of 'a' and 'b' or a shortened string.
        EXPECT_TRUE(big == kOld || big == kNew) << "round " << round << " after " << kill.delayUs << " us";
        ASSERT_EQ(ERROR_SUCCESS, QueryText(L"Version", version)) << "round " << round;
        EXPECT_EQ(L"1.0.2", version) << "round " << round;
        EXPECT_FALSE(HasDamagedCopy()) << "round " << round;

        // A write after the kill shows that the hive still accepts changes.
        ASSERT_EQ(ERROR_SUCCESS, SetText(L"Version", L"1.0.3")) << "round " << round;
        ASSERT_EQ(ERROR_SUCCESS, QueryText(L"Version", version));
        EXPECT_EQ(L"1.0.3", version) << "round " << round;
    }
    // Fails when no round had a finished write before its kill.
    EXPECT_GT(finishedRounds, 0);
}
