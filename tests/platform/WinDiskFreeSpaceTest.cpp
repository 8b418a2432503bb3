#include "Sandbox.h"
#include <Win32.h>
#include <gtest/gtest.h>

namespace {

// Clears the drives a test set, so that no other test sees its numbers.
struct CDiskFreeGuard {
    ~CDiskFreeGuard()
    {
        Win32SetDiskFreeSpaceOverride(L"C:", -1);
        Win32SetDiskFreeSpaceOverride(L"D:", -1);
    }
};

ULONGLONG Available(const wchar_t* path, ULONGLONG* total = nullptr, ULONGLONG* totalFree = nullptr)
{
    ULARGE_INTEGER available = {}, all = {}, free = {};
    EXPECT_TRUE(GetDiskFreeSpaceExW(path, &available, &all, &free)) << "path " << path;
    if (total) *total = all.QuadPart;
    if (totalFree) *totalFree = free.QuadPart;
    return available.QuadPart;
}

} // namespace

TEST(WinDiskFreeSpace, OverrideHoldsForEveryPathOfItsDriveOnly)
{
    CSandbox box;
    CDiskFreeGuard guard;
    box.MakeDir(L"C:\\Games\\Deep");
    ULONGLONG realD = Available(L"D:\\");
    ULONGLONG realTotal = 0;
    Available(L"C:\\", &realTotal);

    Win32SetDiskFreeSpaceOverride(L"c:", 5LL * 1048576 + 7);
    ULONGLONG total = 0, totalFree = 0;
    EXPECT_EQ(5ULL * 1048576 + 7, Available(L"C:\\", &total, &totalFree));
    EXPECT_EQ(5ULL * 1048576 + 7, totalFree);
    EXPECT_EQ(realTotal, total);
    EXPECT_EQ(5ULL * 1048576 + 7, Available(L"C:\\Games\\Deep"));
    EXPECT_EQ(5ULL * 1048576 + 7, Available(L"C:"));
    // The other drive keeps the system's answer (which moves while other programs write).
    const ULONGLONG nowD = Available(L"D:\\");
    EXPECT_NE(5ULL * 1048576 + 7, nowD);
    EXPECT_LT(nowD > realD ? nowD - realD : realD - nowD, 256ULL << 20) << realD << " then " << nowD;

    // Zero is a real number: a full disk.
    Win32SetDiskFreeSpaceOverride(L"C:", 0);
    EXPECT_EQ(0u, Available(L"C:\\"));

    // Negative gives the drive back.
    Win32SetDiskFreeSpaceOverride(L"C:", -1);
    EXPECT_LE(Available(L"C:\\"), realTotal);
    EXPECT_NE(0u, Available(L"C:\\"));
}

TEST(WinDiskFreeSpace, OverrideDoesNotMakeMissingPathsExist)
{
    CSandbox box;
    CDiskFreeGuard guard;
    Win32SetDiskFreeSpaceOverride(L"C:", 1024);
    ULARGE_INTEGER available = {};
    EXPECT_FALSE(GetDiskFreeSpaceExW(L"C:\\no\\such\\folder", &available, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    // A name that is not a drive is ignored.
    Win32SetDiskFreeSpaceOverride(L"1:", 5);
    Win32SetDiskFreeSpaceOverride(L"", 5);
    EXPECT_EQ(1024u, Available(L"C:\\"));
}
