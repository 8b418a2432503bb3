/*
 * Tests the three dump checks on their own. IsPlainPathBelow is the pure path rule,
 * IsCrashObjectKey is the object-key rule, and IsDumpPathInFolder looks at real files. The tables
 * list accepted and rejected inputs side by side, and each failure message prints the input that
 * failed. The on-disk test builds its folder tree, files, symbolic links and a linked launcher
 * folder in a temporary root. It names them in Windows form, as the uploader receives them.
 */
#include "CUploaderSandbox.h"
#include "DumpCheck.h"
#include "UploaderUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(DumpCheck, DumpFolderIsBelowTheProgramFolder)
{
    // The dump folder is the same whether or not the program folder ends in a backslash, and it
    // ends in one either way.
    EXPECT_EQ(DumpFolderOf(L"C:\\Games\\Launcher\\"), L"C:\\Games\\Launcher\\LauncherLog\\dump\\");
    EXPECT_EQ(DumpFolderOf(L"C:\\Games\\Launcher"), L"C:\\Games\\Launcher\\LauncherLog\\dump\\");
}

TEST(DumpCheck, AcceptsOnlyPlainPathsBelowTheDumpFolderInItsOwnLetterCase)
{
    const std::wstring folder = L"C:\\Games\\Launcher\\LauncherLog\\dump\\";
    // Comparison keeps exact letter case and forward slashes count as separators. The table
    // refuses the folder itself, an empty path, dot and double-dot segments, doubled separators, a
    // colon after the drive, another drive, a UNC path, and a name such as dump2 that only shares
    // the folder's prefix.
    struct Case {
        const wchar_t* path;
        bool allowed;
    } cases[] = {
        {L"C:\\Games\\Launcher\\LauncherLog\\dump\\QARTEX-v1.0.3.12-0A1B-20240307.dmp", true},
        {L"C:\\Games\\Launcher\\LauncherLog\\dump\\20240307\\a.dmp", true},
        {L"c:\\games\\LAUNCHER\\launcherlog\\Dump\\a.dmp", false}, // another folder on Linux
        {L"C:\\Games\\Launcher\\LauncherLog\\DUMP\\a.dmp", false},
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
        EXPECT_EQ(IsPlainPathBelow(c.path, folder), c.allowed) << std::string(c.path, c.path + wcslen(c.path));
    // An empty folder accepts nothing.
    EXPECT_FALSE(IsPlainPathBelow(L"C:\\a.dmp", L""));
}

TEST(DumpCheck, AcceptsOnlyTheCrashHandlersObjectKeys)
{
    const std::wstring dump =
        L"C:\\L\\LauncherLog\\dump\\QARTEX-v1.0.3.12-0A1B2C3D4E5F-0123-20240307-091502-4312-7788.dmp";
    const std::string name = "QARTEX-v1.0.3.12-0A1B2C3D4E5F-0123-20240307-091502-4312-7788.dmp";
    const std::string base = "tool/orvane/pclauncher_dmp/Sandmere/32/";
    // An accepted key is the fixed prefix, an eight-digit date, a version of digits and dots that
    // may be empty, and the dump path's own file name, joined by single slashes; a leading slash,
    // an extra segment or a dot-dot segment is refused.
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

TEST(DumpCheck, OnDiskOnlyRegularFilesWhoseRealFolderIsTheDumpFolder)
{
    CTempDir root;
    const std::string dump = root.Path() + "/launcher/LauncherLog/dump";
    std::filesystem::create_directories(dump + "/20240307");
    std::filesystem::create_directories(root.Path() + "/launcher/LauncherLog/DUMP");
    std::filesystem::create_directories(root.Path() + "/elsewhere");
    WriteFileBytes(dump + "/a.dmp", "MDMP");
    WriteFileBytes(dump + "/20240307/b.dmp", "MDMP");
    WriteFileBytes(root.Path() + "/launcher/LauncherLog/DUMP/a.dmp", "MDMP");
    WriteFileBytes(root.Path() + "/elsewhere/secret.dmp", "PRIVATE");
    // Links are refused whatever they point at: a file outside the folder, a file inside it, and a
    // linked subfolder.
    std::filesystem::create_symlink(root.Path() + "/elsewhere/secret.dmp", dump + "/link.dmp");
    std::filesystem::create_symlink(dump + "/a.dmp", dump + "/inner-link.dmp");
    std::filesystem::create_symlink(root.Path() + "/elsewhere", dump + "/sub");
    std::filesystem::create_directory(dump + "/folder.dmp");
    // The same launcher reached through a linked folder.
    std::filesystem::create_directory_symlink(root.Path() + "/launcher", root.Path() + "/linked");

    // Both folder strings end in a backslash, as DumpFolderOf returns them.
    const std::string folder = CUploaderSandbox::WindowsPath(dump) + "\\";
    const std::string linkedFolder = CUploaderSandbox::WindowsPath(root.Path() + "/linked/LauncherLog/dump") + "\\";
    struct Case {
        std::string path;
        std::string folder;
        bool allowed;
    } cases[] = {
        {folder + "a.dmp", folder, true},
        {folder + "20240307\\b.dmp", folder, true},
        {linkedFolder + "a.dmp", linkedFolder, true},
        {linkedFolder + "a.dmp", folder, false}, // written below another folder
        {folder + "link.dmp", folder, false},
        {folder + "inner-link.dmp", folder, false},
        {folder + "sub\\secret.dmp", folder, false},
        {folder + "folder.dmp", folder, false},
        {folder + "gone.dmp", folder, false},
        {CUploaderSandbox::WindowsPath(root.Path() + "/launcher/LauncherLog/DUMP") + "\\a.dmp", folder, false},
    };
    for (const auto& c : cases) {
        // Each case converts the UTF-8 path and folder to wide strings, the form the checks take.
        const std::wstring path = Utf8ToWide(c.path.c_str());
        EXPECT_EQ(IsDumpPathInFolder(path, Utf8ToWide(c.folder.c_str())), c.allowed) << c.path;
    }
}
