/*
 * Checks the mapping between Windows and Linux paths under a sandbox. Drive Z is the Linux root,
 * and other mapped drives are folders named by their lowercase letter under the sandbox root.
 * Win32PathToLinux and Win32PathFromLinux convert each way. Win32PathForDisplay shows a path in
 * its Linux form, and Win32PathFromDisplay takes shown or typed text back to a Windows path,
 * refusing relative text. Paths that have no Linux form are shown and taken back unchanged.
 */
#include "Sandbox.h"
#include <Win32.h>
#include <gtest/gtest.h>
#include <cstdlib>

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
    // The bare drive folder maps back to the drive root with its backslash.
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
    // An unmapped drive fails with ERROR_PATH_NOT_FOUND. UNC paths, the empty path and a drive
    // removed with UnmapDrive fail as well.
    EXPECT_FALSE(Win32PathToLinux(L"Q:\\x", out));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    EXPECT_FALSE(Win32PathToLinux(L"\\\\server\\share\\x", out));
    EXPECT_FALSE(Win32PathToLinux(L"", out));
    box.UnmapDrive(L'D');
    EXPECT_FALSE(Win32PathToLinux(L"D:\\x", out));
}

TEST(WinPath, ShowsPathsInTheLinuxFormAndTakesThemBack)
{
    CSandbox box;
    const std::wstring c = Win32FromUtf8(box.Root()) + L"/c";
    struct Case {
        std::wstring windows, shown;
    } cases[] = {
        {L"Z:\\home\\me\\Games\\QARTEX Game\\", L"/home/me/Games/QARTEX Game/"},
        {L"Z:\\tmp\\games", L"/tmp/games"},
        {L"Z:\\", L"/"},
        {L"C:\\Games\\QARTEX Game\\", c + L"/Games/QARTEX Game/"},
        {L"C:\\", c + L"/"},
        {L"Z:\\\u6e38\u620f\\", L"/\u6e38\u620f/"},
    };
    // Every row must also survive the round trip back to the exact Windows text, trailing
    // backslash included.
    for (const Case& row : cases) {
        EXPECT_EQ(row.shown, Win32PathForDisplay(row.windows)) << Win32ToUtf8(row.windows);
        std::wstring back;
        ASSERT_TRUE(Win32PathFromDisplay(row.shown, back)) << Win32ToUtf8(row.shown);
        EXPECT_EQ(row.windows, back) << Win32ToUtf8(row.shown);
    }
    // A Linux path under a mapped drive's folder comes back on that drive.
    std::wstring back;
    // Doubled slashes are collapsed when the path is taken back.
    ASSERT_TRUE(Win32PathFromDisplay(c + L"//Games//x/", back));
    EXPECT_EQ(L"C:\\Games\\x\\", back);
}

TEST(WinPath, TakesTypedPathsAndRefusesRelativeOnes)
{
    CSandbox box;
    const char* saved = std::getenv("HOME");
    std::string home = saved != nullptr ? saved : "";
    // HOME ends in a slash, and ~ gives Z:\home\me without it, so the trailing slash is dropped
    // when ~ is expanded.
    setenv("HOME", "/home/me/", 1);
    struct Case {
        std::wstring typed, windows;
    } typed[] = {
        {L"~", L"Z:\\home\\me"},
        {L"~/Games/", L"Z:\\home\\me\\Games\\"},
        {L"//srv//x", L"Z:\\srv\\x"},
        // The Windows form that a path without a Linux form was shown in stays as it is.
        {L"Q:\\Games\\", L"Q:\\Games\\"},
        {L"d:/x", L"d:/x"},
    };
    for (const Case& row : typed) {
        std::wstring got = L"unchanged";
        ASSERT_TRUE(Win32PathFromDisplay(row.typed, got)) << Win32ToUtf8(row.typed);
        EXPECT_EQ(row.windows, got) << Win32ToUtf8(row.typed);
    }
    // Each refusal leaves the output string as it was.
    for (const wchar_t* bad : {L"", L"Games/x", L"./x", L"~me/x", L"\\\\server\\share"}) {
        std::wstring got = L"unchanged";
        EXPECT_FALSE(Win32PathFromDisplay(bad, got)) << Win32ToUtf8(bad);
        EXPECT_EQ(L"unchanged", got) << Win32ToUtf8(bad);
    }
    // What has no Linux form is shown as it is.
    box.UnmapDrive(L'D');
    // An unmapped drive, a UNC path, a relative path and the empty string are all shown as given.
    for (const wchar_t* kept : {L"D:\\Games\\", L"\\\\server\\share\\x", L"rel\\dir", L""}) {
        EXPECT_EQ(std::wstring(kept), Win32PathForDisplay(kept));
    }
    if (saved != nullptr)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
}
