#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ArchiveApi.h"
#include "ArchiveTestSupport.h"
#include "KillLoop.h"

namespace fs = std::filesystem;

namespace {

const char* const kNames[] = {"data/a.pak", "data/b.pak", "c.bin", "d.bin"};

// A tree of the four files, each 1 MiB of incompressible bytes of the given seed.
std::map<std::string, std::string> MakeVersion(const std::string& root, uint32_t seed)
{
    std::map<std::string, std::string> files;
    for (const char* name : kNames) {
        files[name] = RandomBytes(1 << 20, seed++);
        fs::create_directories(fs::path(root + "/" + name).parent_path());
        WriteBytes(root + "/" + name, files[name]);
    }
    return files;
}

// Unpacks quietly (the library's console lines are dropped); 14 is success.
int Unpack(const std::wstring& archive, const std::wstring& out)
{
    testing::internal::CaptureStdout();
    int result = Uncompress(archive.c_str(), out.c_str(), nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    return result;
}

} // namespace

// A process killed at any point of an unpack leaves each game file as its old or its
// new whole content, and the next unpack puts the new version in place with nothing
// of the broken one left.
TEST(UnpackKillTest, KilledUnpackLeavesEveryFileOldOrNewWhole)
{
    ASSERT_TRUE(Initialize());
    CTestFolder folder;
    const auto oldFiles = MakeVersion(folder.Linux("old"), 1);
    const auto newFiles = MakeVersion(folder.Linux("new"), 100);
    for (const char* version : {"old", "new"}) {
        std::string output;
        ASSERT_EQ(RunSevenZip({"a", "-mx=0", folder.Linux(std::string(version) + ".7z"), "."}, &output,
                              folder.Linux(version)),
                  0)
            << output;
    }
    const std::wstring oldArchive = folder.Win("old.7z"), newArchive = folder.Win("new.7z");
    const std::wstring out = folder.Win("game/");
    const std::string outLinux = folder.Linux("game");

    const auto write = [&](int i) { Unpack(i % 2 == 0 ? newArchive : oldArchive, out); };
    const int writeUs = MeasureWriteUs(write);
    int finishedRounds = 0;
    for (unsigned round = 0; round < 20; ++round) {
        ASSERT_EQ(14, Unpack(oldArchive, out));
        CKillRound kill = KillDuringWrites(write, KillDelayUs(writeUs), round);
        finishedRounds += kill.finishedWrites > 0;

        for (const char* name : kNames) {
            const std::string got = ReadBytes(outLinux + "/" + name);
            EXPECT_TRUE(got == oldFiles.at(name) || got == newFiles.at(name))
                << name << " in round " << round << " after " << kill.delayUs << " us: " << got.size() << " bytes";
        }

        ASSERT_EQ(14, Unpack(newArchive, out)) << "round " << round;
        for (const char* name : kNames) EXPECT_EQ(newFiles.at(name), ReadBytes(outLinux + "/" + name)) << name;
        for (const auto& entry : fs::recursive_directory_iterator(outLinux))
            EXPECT_EQ(std::string::npos, entry.path().string().find(".unpacking")) << entry.path();
    }
    EXPECT_GT(finishedRounds, 0);
}
