/*
 * Checks that the Win32 layer takes its time from an installed fixed clock, its known folders from
 * the sandbox's XDG variables and its drives from the sandbox's mapped roots. It also checks the
 * module path, disk space and version resources, and that debug output goes to a capturing sink.
 * The sandbox and clock guard set up process-wide state at the start of a test and undo it when
 * the test ends.
 */
#include "FixedClock.h"
#include "Sandbox.h"
#include <Win32.h>
#include <gtest/gtest.h>

TEST(WinClock, FixedClockDrivesLocalAndSystemTime)
{
    // Declared first, so the real clock comes back when the test leaves scope, including after a
    // failed ASSERT.
    CClockGuard guard;
    // The local time is 09:05:02.007 with local time 3600 s ahead of UTC, so UTC is 08:05:02.007.
    auto clock = CFixedClock::Install(2024, 3, 7, 9, 5, 2, 7, 3600);
    SYSTEMTIME local, utc;
    GetLocalTime(&local);
    GetSystemTime(&utc);
    EXPECT_EQ(2024, local.wYear);
    EXPECT_EQ(3, local.wMonth);
    EXPECT_EQ(7, local.wDay);
    EXPECT_EQ(9, local.wHour);
    EXPECT_EQ(7, local.wMilliseconds);
    EXPECT_EQ(8, utc.wHour);
    // The fixed clock's Sleep advances the tick count by exactly the requested milliseconds, so
    // the sum can be compared exactly.
    ULONGLONG t0 = GetTickCount64();
    Sleep(1500);
    EXPECT_EQ(t0 + 1500, GetTickCount64());
    GetLocalTime(&local);
    // 02.007 plus 1.500 s gives second 3 and millisecond 507.
    EXPECT_EQ(3, local.wSecond);
    EXPECT_EQ(507, local.wMilliseconds);
}

TEST(WinShell, KnownFoldersComeFromXdg)
{
    // The sandbox points XDG_DOCUMENTS_DIR and XDG_DATA_HOME into its own tree, so the expected
    // paths can be built from Root().
    CSandbox box;
    wchar_t path[MAX_PATH];
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path));
    EXPECT_EQ(Win32PathFromLinux(box.Root() + "/home/Documents"), path);
    LPWSTR low = nullptr;
    ASSERT_EQ(S_OK, SHGetKnownFolderPath(FOLDERID_LocalAppDataLow, 0, nullptr, &low));
    EXPECT_EQ(Win32PathFromLinux(box.Root() + "/home/.local/share/LocalLow"), low);
    // The string returned by SHGetKnownFolderPath is owned by the caller and freed with the COM
    // task allocator.
    CoTaskMemFree(low);
    // Every missing level of the path is created in one call.
    EXPECT_EQ(ERROR_SUCCESS, SHCreateDirectoryExW(nullptr, L"C:\\a\\b\\c", nullptr));
    EXPECT_TRUE(box.Exists(L"C:\\a\\b\\c"));
    // An existing directory, a path that is an existing file, and a relative path each give a
    // different error code.
    EXPECT_EQ(ERROR_ALREADY_EXISTS, SHCreateDirectoryExW(nullptr, L"C:\\a\\b", nullptr));
    box.WriteFile(L"C:\\file", "");
    EXPECT_EQ(ERROR_FILE_EXISTS, SHCreateDirectoryExW(nullptr, L"C:\\file", nullptr));
    EXPECT_EQ(ERROR_BAD_PATHNAME, SHCreateDirectoryExW(nullptr, L"relative\\x", nullptr));
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    ASSERT_GT(n, 0u);
    // The temp path ends in a backslash, and n counts the characters written without the
    // terminating NUL.
    EXPECT_EQ(L'\\', temp[n - 1]);
}

TEST(WinSystem, ModuleDiskAndVersion)
{
    CSandbox box;
    wchar_t module[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::wstring self(module, n);
    EXPECT_EQ(L"Z:\\", self.substr(0, 3));
    // 14 is the length of "\test_platform".
    EXPECT_EQ(L"\\test_platform", self.substr(self.size() - 14));
    wchar_t tiny[4];
    // A 4-character buffer receives the path cut to 3 characters plus a NUL, and the call returns
    // the full buffer size along with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(4u, GetModuleFileNameW(nullptr, tiny, 4));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(std::wstring(L"Z:\\"), tiny);

    ULARGE_INTEGER avail, total;
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &avail, &total, nullptr));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(avail.QuadPart, total.QuadPart);
    // Q: has no mapping, so the call fails.
    EXPECT_FALSE(GetDiskFreeSpaceExW(L"Q:\\", &avail, nullptr, nullptr));

    // Our programs carry the build's version; other files have none.
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(self.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(self.c_str(), handle, size, data.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &len));
    // The build's launcher version, 1.7.3, as the four numbers 1.7.3.0.
    EXPECT_EQ(0x00010007u, info->dwFileVersionMS);
    EXPECT_EQ(0x00030000u, info->dwFileVersionLS);
    box.WriteFile(L"C:\\plain.exe", "MZ no resource");
    // A file that starts like a program but has no marker yields a size of 0.
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(L"C:\\plain.exe", &handle));
    // The marker also stands alone in a program (the reader's own copy), before or after
    // the version the linker placed: the version is still found.
    // (Put together at run time, so that this program's own file holds neither.)
    const std::string marker = std::string(1, '\x01') + "VS_VERSION_INFO:";
    // The bare marker is followed by two NUL bytes before its terminator, so it carries no
    // version.
    const std::string bare = marker + std::string(2, '\0') + "x\x02";
    const std::string carried = marker + "2.3.4.5\x02";
    // The carried marker lies between two bare ones, so the reader must skip both bare copies to
    // find the carried one.
    box.WriteFile(L"C:\\bare-first.exe", "MZ" + bare + std::string(100, 'p') + carried + bare);
    // The buffer and size from the test program's own resource are reused, which is large enough
    // for this small file.
    ASSERT_TRUE(GetFileVersionInfoW(L"C:\\bare-first.exe", 0, size, data.data()));
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &len));
    EXPECT_EQ(0x00020003u, info->dwFileVersionMS);
    EXPECT_EQ(0x00040005u, info->dwFileVersionLS);
    box.WriteFile(L"C:\\bare-only.exe", "MZ" + bare + std::string(100, 'p'));
    // With only a bare marker present, no version is found and the size is 0.
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(L"C:\\bare-only.exe", &handle));
}

TEST(WinSystem, DebugOutputReachesTheSink)
{
    std::string seen;
    Win32SetDebugOutputSink([&](const std::string& s) { seen += s; });
    OutputDebugStringA("one\r\n");
    // The wide string reaches the sink converted to UTF-8, so é arrives as the bytes C3 A9.
    OutputDebugStringW(L"\u00e9");
    // The sink is cleared before the checks, so a failing EXPECT cannot leave it pointing at the
    // local variable.
    Win32SetDebugOutputSink(nullptr);
    EXPECT_EQ("one\r\n\xc3\xa9", seen);
    // An override of 1 forces IsDebuggerPresent to report true.
    Win32SetDebuggerPresentOverride(1);
    EXPECT_TRUE(IsDebuggerPresent());
    Win32SetDebuggerPresentOverride(-1);
    EXPECT_FALSE(IsDebuggerPresent());
}
