/*
 * Tests the path and file helpers, mostly inside a CSandbox that maps Windows paths onto a
 * temporary tree. They cover the cached module path, directory creation, existence and size
 * checks, forced deletion, the Documents sub-folder, disk space, file versions and folder search.
 * They also cover shared text mappings read by a peer process and the rules for file names that
 * come from a service. Two cases start child processes; one of them reruns this same test binary
 * with a marker variable, so the case takes its child branch.
 */
#include "PathUtil.h"
#include "ChildProcess.h"
#include "Sandbox.h"
#include "StringUtil.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <thread>
#include <vector>

TEST(PathUtil, ModulePathAndFolderAreCachedWindowsForms)
{
    Win32SetModulePath(L"C:\\Games\\Launcher.exe");
    ForgetModulePath(); // as before the first call of this process
    // dir is bound by reference to the cached string, so later checks can compare its address.
    const std::wstring& dir = GetModuleDir();
    EXPECT_EQ(L"C:\\Games\\", dir);
    EXPECT_EQ(L"C:\\Games\\Launcher.exe", GetModulePath());
    Win32SetModulePath(L"D:\\Other\\x");
    // Changing the module path without ForgetModulePath leaves the same cached object holding the
    // same value.
    EXPECT_EQ(&dir, &GetModuleDir());
    EXPECT_EQ(L"C:\\Games\\", GetModuleDir());
    // An empty module path means the process's own path again, and forgetting the cache lets later
    // cases read it.
    Win32SetModulePath(L"");
    ForgetModulePath();
}

TEST(PathUtil, CreateDirectoryTreeCases)
{
    CSandbox box;
    box.MakeDir(L"C:\\x");
    // A trailing backslash is accepted, and calling again on an existing tree still succeeds; a
    // relative path, forward slashes and a file in the way all fail.
    EXPECT_TRUE(CreateDirectoryTree(L"C:\\x\\y\\z\\"));
    EXPECT_TRUE(box.Exists(L"C:\\x\\y\\z"));
    EXPECT_TRUE(CreateDirectoryTree(L"C:\\x\\y\\z"));
    EXPECT_FALSE(CreateDirectoryTree(L"rel\\a\\b"));
    EXPECT_FALSE(CreateDirectoryTree(L"C:/x/q"));
    box.WriteFile(L"C:\\file", "");
    EXPECT_FALSE(CreateDirectoryTree(L"C:\\file\\sub"));
}

TEST(PathUtil, ExistenceSizeAndForcedDelete)
{
    CSandbox box;
    box.WriteFile(L"C:\\f.txt", std::string(2500, 'x'));
    box.MakeDir(L"C:\\dir");
    EXPECT_TRUE(IsFileExist(L"C:\\f.txt"));
    // IsFileExist is false for a folder, and IsDirectoryExist is false for a file; a trailing
    // backslash and a bare drive root both count as folders.
    EXPECT_FALSE(IsFileExist(L"C:\\dir"));
    EXPECT_FALSE(IsFileExist(L"C:\\none"));
    EXPECT_TRUE(IsDirectoryExist(L"C:\\dir\\"));
    EXPECT_TRUE(IsDirectoryExist(L"D:\\"));
    EXPECT_FALSE(IsDirectoryExist(L""));
    EXPECT_FALSE(IsDirectoryExist(L"C:\\f.txt"));
    // Sizes come back as doubles, with 0 for a missing file.
    EXPECT_EQ(2500.0, GetFileSizeBytes(L"C:\\f.txt"));
    EXPECT_EQ(0.0, GetFileSizeBytes(L"C:\\none"));

    // A missing file counts as deleted, and a read-only file is deleted as well.
    EXPECT_TRUE(ForceDeleteFile(L"C:\\none"));
    SetFileAttributesW(L"C:\\f.txt", FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(ForceDeleteFile(L"C:\\f.txt"));
    EXPECT_FALSE(box.Exists(L"C:\\f.txt"));
    box.WriteFile(L"C:\\held.txt", "x");
    // This handle shares reading but not deleting, so the delete must fail while it stays open.
    HANDLE h = CreateFileW(L"C:\\held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(ForceDeleteFile(L"C:\\held.txt")); // held without delete sharing
    CloseHandle(h);
}

TEST(PathUtil, DocumentsSubDirIsCreatedAndSafeFromThreads)
{
    CSandbox box;
    std::wstring docs = Win32PathFromLinux(box.Root() + "/home/Documents");
    // The result is the Documents folder joined with the given part, and that folder is created.
    EXPECT_EQ(docs + L"\\QARTEX\\", GetDocumentsSubDir(L"\\QARTEX\\"));
    EXPECT_TRUE(IsDirectoryExist(docs + L"\\QARTEX\\"));
    std::wstring a = GetDocumentsSubDir(L"\\QARTEX\\DATA\\");
    std::wstring b = GetDocumentsSubDir(L"\\QARTEX\\LOG\\");
    EXPECT_EQ(docs + L"\\QARTEX\\DATA\\", a); // an earlier result is not overwritten
    EXPECT_EQ(docs + L"\\QARTEX\\LOG\\", b);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i) {
        // Eight threads each ask for their own sub-folder 50 times and count every result that
        // differs from the one they asked for.
        threads.emplace_back([&, i] {
            std::wstring sub = L"\\T" + std::to_wstring(i) + L"\\";
            for (int k = 0; k < 50; ++k)
                if (GetDocumentsSubDir(sub.c_str()) != docs + sub) ++wrong;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, wrong.load());
}

TEST(PathUtil, DiskSpaceAndVersion)
{
    CSandbox box;
    double mb = -5;
    // The GB figure must equal the MB output divided by 1024; the MB output starts negative so
    // that a write to it shows.
    float gb = GetDiskFreeSpaceGB(L"C:\\", &mb);
    EXPECT_GE(mb, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(mb / 1024), gb);
    double untouched = 123;
    // An unknown drive gives -1 and leaves the MB output untouched.
    EXPECT_EQ(-1.0f, GetDiskFreeSpaceGB(L"Q:\\", &untouched));
    EXPECT_EQ(123, untouched);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(L"1.7.3.0", GetFileVersionString(self)); // the launcher version, as a file version
    box.WriteFile(L"C:\\x.dll", "no version");
    // A file without a version resource gives an empty string.
    EXPECT_EQ(L"", GetFileVersionString(L"C:\\x.dll"));
}

TEST(PathUtil, FindFolderByNamePrefersDepthFirst)
{
    CSandbox box;
    box.MakeDir(L"C:\\r\\a\\deep\\Target");
    box.MakeDir(L"C:\\r\\b\\target");
    box.WriteFile(L"C:\\r\\target", "a file, not a folder");
    // The name matches without regard to case, the search goes deep into a before trying b, and
    // the file named target at the top does not match.
    EXPECT_EQ(L"C:\\r\\a\\deep\\Target", FindFolderByName(L"TARGET", L"C:\\r"));
    EXPECT_EQ(L"", FindFolderByName(L"nothing", L"C:\\r"));
    EXPECT_EQ(L"", FindFolderByName(L"x", L"C:\\missing"));
}

TEST(PathUtil, FolderSearchErrorLineIsUtf8EvenWithoutALocale)
{
    // The child is this test program, which never sets a locale, with none in its environment.
    const std::wstring root = L"Z:\\no-such-\x6587\x4EF6\x5939";
    // Only the child run has the marker variable set; it just runs the search, so that the error
    // line goes to its stderr.
    if (std::getenv("PATHUTIL_FOLDER_SEARCH_CHILD")) {
        EXPECT_EQ(L"", FindFolderByName(L"x", root));
        return;
    }
    // env -u removes every locale variable before starting this binary, filtered to this one case.
    const CChildResult run = RunChild({"/usr/bin/env", "-u", "LANG", "-u", "LC_ALL", "-u", "LC_CTYPE", "-u", "LANGUAGE",
                                       TestBinaryDir() + "/test_common",
                                       "--gtest_filter=PathUtil.FolderSearchErrorLineIsUtf8EvenWithoutALocale"},
                                      {"PATHUTIL_FOLDER_SEARCH_CHILD=1"});
    EXPECT_EQ(0, run.exitCode) << run.out;
    // The parent expects the error text and the root, both as UTF-8, followed by a newline.
    EXPECT_NE(std::string::npos,
              run.err.find(WStringToUtf8(L"\x65E0\x6CD5\x8BBF\x95EE\x6587\x4EF6\x5939: " + root) + "\n"))
        << run.err;
}

TEST(PathUtil, SharedTextBlockHasExactBytesForAnotherProcess)
{
    std::wstring name = L"VEXA_LAUNCHER_LANG_T" + std::to_wstring(GetCurrentProcessId());
    // The mapping is read by win32_peer, a separate process, which prints the requested number of
    // bytes as hex.
    HANDLE h = CreateSharedTextMapping(L"en", name);
    ASSERT_NE(nullptr, h);
    auto r = RunChild({TestBinaryDir() + "/win32_peer", "read-mapping", WStringToUtf8(name), "16"});
    EXPECT_EQ("0200000002000000656e000000000000\n", r.out);
    // Rewriting through the same name updates the block.
    HANDLE again = CreateSharedTextMapping(L"zh_CN", name);
    r = RunChild({TestBinaryDir() + "/win32_peer", "read-mapping", WStringToUtf8(name), "13"});
    EXPECT_EQ("05000000050000007a685f434e\n", r.out);
    CloseHandle(again);
    CloseHandle(h);
}

TEST(PathUtil, SharedTextBlockRefusesTextsItCannotWriteExactly)
{
    std::wstring name = L"GAME_LAUNCHER_TRACEID_T" + std::to_wstring(GetCurrentProcessId());
    // 248 characters of a is the longest text accepted here; one more returns nullptr.
    EXPECT_EQ(nullptr, CreateSharedTextMapping(std::wstring(249, L'a'), name));
    HANDLE ok = CreateSharedTextMapping(std::wstring(248, L'a'), name);
    EXPECT_NE(nullptr, ok);
    CloseHandle(ok);
    Win32SetAnsiCodePage(936);
    EXPECT_EQ(nullptr, CreateSharedTextMapping(L"\u4e2d", name)); // 3 UTF-8 bytes, 2 ANSI bytes
    // The code page is set back to UTF-8 for the cases that follow.
    Win32SetAnsiCodePage(CP_UTF8);
}

// A name from a service is one file inside its folder, or refused: Windows opens the
// device names (also with an extension, trailing blanks, or the superscript digits it
// reads as COM1 to COM3 and LPT1 to LPT3) as devices, and drops a trailing dot or blank.
TEST(PathUtil, SafeFileNamesRefuseDevicesAndNamesWindowsChanges)
{
    // Each row pairs a name with the expected result. COM10 and CONSOLE are ordinary names, while
    // device names in any case and with any extension are refused. Empty names, dots, separators,
    // a drive prefix, control bytes and | are refused too.
    const std::pair<const char*, bool> rows[] = {
        {"QARTEX_2.0.0.7z", true},
        {"banner.png", true},
        {"COM10.7z", true},
        {"CONSOLE.png", true},
        {"\xE6\xB8\xB8\xE6\x88\x8F.exe", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"C:x", false},
        {"NUL", false},
        {"nul.7z", false},
        {"NUL.exe", false},
        {"CON .txt", false},
        {"con", false},
        {"AUX.tar.gz", false},
        {"PRN", false},
        {"COM1", false},
        {"lpt9.png", false},
        {"COM0", false},
        {"CONIN$", false},
        {"COM\xC2\xB9.7z", false},
        {"LPT\xC2\xB2", false},
        {"com\xC2\xB3.png", false},
        {"Game.exe.", false},
        {"Game.exe ", false},
        {"a\x01"
         "b",
         false},
        {"a|b", false},
    };
    for (const auto& row : rows) EXPECT_EQ(row.second, IsSafeFileName(row.first)) << '"' << row.first << '"';
}
