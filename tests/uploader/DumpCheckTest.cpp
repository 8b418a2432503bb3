#include "DumpCheck.h"

#include <gtest/gtest.h>

TEST(DumpCheck, DumpFolderIsBelowTheProgramFolder)
{
    EXPECT_EQ(DumpFolderOf(L"C:\\Games\\Launcher\\"), L"C:\\Games\\Launcher\\LauncherLog\\dump\\");
    EXPECT_EQ(DumpFolderOf(L"C:\\Games\\Launcher"), L"C:\\Games\\Launcher\\LauncherLog\\dump\\");
}

TEST(DumpCheck, AcceptsOnlyPlainPathsBelowTheDumpFolder)
{
    const std::wstring folder = L"C:\\Games\\Launcher\\LauncherLog\\dump\\";
    struct Case {
        const wchar_t* path;
        bool allowed;
    } cases[] = {
        {L"C:\\Games\\Launcher\\LauncherLog\\dump\\QARTEX-v1.0.3.12-0A1B-20240307.dmp", true},
        {L"C:\\Games\\Launcher\\LauncherLog\\dump\\20240307\\a.dmp", true},
        {L"c:\\games\\LAUNCHER\\launcherlog\\Dump\\a.dmp", true},
        {L"C:/Games/Launcher/LauncherLog/dump/a.dmp", true},
        {L"C:\\Games\\Launcher\\LauncherLog\\dump\\", false},
        {L"C:\\Games\\Launcher\\LauncherLog\\dump", false},
        {L"C:\\Games\\Launcher\\LauncherLog\\dump\\..\\..\\secret.dmp", false},
        {L"C:\\Games\\Launcher\\LauncherLog\\dump\\sub\\..\\a.dmp", false},
        {L"C:\\Games\\Launcher\\LauncherLog\\dump\\.\\a.dmp", false},
        {L"C:\\Games\\Launcher\\LauncherLog\\dump\\\\a.dmp", false},
        {L"C:\\Games\\Launcher\\LauncherLog\\dump\\a.dmp:stream", false},
        {L"C:\\Games\\Launcher\\LauncherLog\\dump2\\a.dmp", false},
        {L"C:\\Games\\Launcher\\LauncherLog\\a.dmp", false},
        {L"D:\\Games\\Launcher\\LauncherLog\\dump\\a.dmp", false},
        {L"\\\\server\\share\\LauncherLog\\dump\\a.dmp", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDumpPathInFolder(c.path, folder), c.allowed) << std::string(c.path, c.path + wcslen(c.path));
    EXPECT_FALSE(IsDumpPathInFolder(L"C:\\a.dmp", L""));
}

TEST(DumpCheck, AcceptsOnlyTheCrashHandlersObjectKeys)
{
    const std::wstring dump =
        L"C:\\L\\LauncherLog\\dump\\QARTEX-v1.0.3.12-0A1B2C3D4E5F-0123-20240307-091502-4312-7788.dmp";
    const std::string name = "QARTEX-v1.0.3.12-0A1B2C3D4E5F-0123-20240307-091502-4312-7788.dmp";
    const std::string base = "tool/orvane/pclauncher_dmp/Sandmere/32/";
    struct Case {
        std::string key;
        bool allowed;
    } cases[] = {
        {base + "20240307/1.0.3.12/" + name, true},
        {base + "20240307//" + name, true}, // the launcher's version could not be read
        {base + "20240307/1.0.3.12/other.dmp", false},
        {base + "2024037/1.0.3.12/" + name, false},
        {base + "2024030x/1.0.3.12/" + name, false},
        {base + "20240307/1.0.3.12a/" + name, false},
        {base + "20240307/1.0.3.12/../" + name, false},
        {base + "20240307/1.0.3.12/x/" + name, false},
        {base + "20240307/" + name, false},
        {"tool/orvane/pclauncher_dmp/Other/32/20240307/1.0.3.12/" + name, false},
        {"/" + base + "20240307/1.0.3.12/" + name, false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsCrashObjectKey(c.key, dump), c.allowed) << c.key;

    // The file name must be a plain .dmp name.
    EXPECT_FALSE(IsCrashObjectKey(base + "20240307/1.0/a b.dmp", L"C:\\d\\a b.dmp"));
    EXPECT_FALSE(IsCrashObjectKey(base + "20240307/1.0/a.txt", L"C:\\d\\a.txt"));
    EXPECT_FALSE(IsCrashObjectKey(base + "20240307/1.0/a.DMP", L"C:\\d\\a.DMP"));
    EXPECT_TRUE(IsCrashObjectKey(base + "20240307/1.0/a.dmp", L"C:/d/a.dmp"));
}
