#include "Sandbox.h"
#include <Win32.h>
#include <gtest/gtest.h>

TEST(WinPath, MapsDrivesBothWays)
{
    CSandbox box;
    struct Case {
        std::wstring win;
        std::string linux;
    } cases[] = {
        {L"Z:\\home\\me\\x", "/home/me/x"},
        {L"z:/etc", "/etc"},
        {L"Z:\\", "/"},
        {L"C:\\Games\\Launcher", box.Root() + "/c/Games/Launcher"},
        {L"c:\\a/b\\", box.Root() + "/c/a/b/"},
        {L"D:", box.Root() + "/d/"},
        {L"D:x", box.Root() + "/d/x"},
        {L"\\\\?\\C:\\long", box.Root() + "/c/long"},
        {L"rel\\dir", "rel/dir"},
        {L"Z:\\\u00e9\u4e2d", "/\xc3\xa9\xe4\xb8\xad"},
    };
    for (const auto& c : cases) {
        std::string got;
        ASSERT_TRUE(Win32PathToLinux(c.win, got)) << Win32ToUtf8(c.win);
        EXPECT_EQ(c.linux, got) << Win32ToUtf8(c.win);
    }
    EXPECT_EQ(L"C:\\Games\\x", Win32PathFromLinux(box.Root() + "/c/Games/x"));
    EXPECT_EQ(L"C:\\", Win32PathFromLinux(box.Root() + "/c"));
    EXPECT_EQ(L"Z:\\usr\\lib", Win32PathFromLinux("/usr/lib"));
    // A folder whose name only starts like a drive root is not on that drive.
    std::wstring rootForm = L"Z:" + Win32FromUtf8(box.Root()) + L"\\cc";
    for (auto& c : rootForm)
        if (c == L'/') c = L'\\';
    EXPECT_EQ(rootForm, Win32PathFromLinux(box.Root() + "/cc"));
}

TEST(WinPath, RefusesUnmappedDrivesAndUncPaths)
{
    CSandbox box;
    std::string out;
    EXPECT_FALSE(Win32PathToLinux(L"Q:\\x", out));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    EXPECT_FALSE(Win32PathToLinux(L"\\\\server\\share\\x", out));
    EXPECT_FALSE(Win32PathToLinux(L"", out));
    box.UnmapDrive(L'D');
    EXPECT_FALSE(Win32PathToLinux(L"D:\\x", out));
}
