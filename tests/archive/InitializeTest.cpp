#include <gtest/gtest.h>
#include "ArchiveApi.h"
#include "ArchiveTestSupport.h"
#include "Win32.h"

namespace {

// The program folder for one case; the cases after it find the library beside the test
// program again.
class CProgramFolderUse {
public:
    explicit CProgramFolderUse(const std::string& linuxFolder)
    {
        Win32SetModulePath(WinPath(linuxFolder + "/Launcher"));
    }
    ~CProgramFolderUse() { Win32SetModulePath(L""); }
};

TEST(Initialize, LoadsTheLibraryAgainOnASecondCall)
{
    CTestFolder folder;
    const CProgramFolderUse program(folder.Linux());
    EXPECT_TRUE(Initialize());
    EXPECT_TRUE(Initialize());
    Uninitialize();
}

TEST(Initialize, RefusesALibraryWithAnotherInterfaceLayout)
{
    const CProgramFolderUse program(std::string(FAKE7Z_DIR) + "/virtual_destructor");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Initialize());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nCan not load 7-zip library\n");
}

TEST(Initialize, FailsWithoutCreateObjectAndLeavesNothingLoaded)
{
    CTestFolder folder;
    WriteBytes(folder.Linux("a.txt"), "a");
    const CProgramFolderUse program(std::string(FAKE7Z_DIR) + "/no_create_object");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Initialize());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nCan not get CreateObject\n");
    EXPECT_EQ(Uncompress(folder.Win("a.txt").c_str(), folder.Win("out").c_str(), nullptr, nullptr), 10);
    EXPECT_EQ(Compress(folder.Win("a.txt").c_str(), folder.Win("a.7z").c_str(), nullptr, nullptr), 4);
}

TEST(Initialize, UncompressAndCompressNeedIt)
{
    // The library stays loaded once a case of this program has loaded it; a load that
    // fails leaves nothing loaded, as at the program's start.
    {
        const CProgramFolderUse program(std::string(FAKE7Z_DIR) + "/no_create_object");
        testing::internal::CaptureStdout();
        Initialize();
        testing::internal::GetCapturedStdout();
    }
    CTestFolder folder;
    WriteBytes(folder.Linux("a.txt"), "a");
    EXPECT_EQ(Uncompress(folder.Win("a.txt").c_str(), folder.Win("out").c_str(), nullptr, nullptr), 10);
    EXPECT_EQ(Compress(folder.Win("a.txt").c_str(), folder.Win("a.7z").c_str(), nullptr, nullptr), 4);
    // Nothing but the empty archive file is written before the writer is made.
    EXPECT_EQ(ReadBytes(folder.Linux("a.7z")), "");
}

} // namespace
