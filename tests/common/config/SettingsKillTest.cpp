#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "KillLoop.h"
#include "SettingsSandbox.h"
#include "config/CConfigFile.h"
#include "config/ConfigText.h"

namespace {

// Values large enough that a kill often lands inside a save.
const std::string kOld(64 * 1024, 'a');
const std::string kNew(64 * 1024, 'b');

// The names of the temporary files ("*.tmp") in folder.
std::vector<std::string> TempFilesBeside(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

// A save cut off between the temporary file's creation and its rename leaves one file
// of a fixed name, which the next save takes over; files that earlier runs named after
// their process go with the next save too.
TEST(SettingsKillTest, NextSaveLeavesNoTemporaryFileOfAnEarlierRun)
{
    SettingsSandbox sandbox;
    const std::string linuxPath = sandbox.Root() + "/kill.conf";
    SettingsSandbox::WriteText(linuxPath, "[GAME]\r\ngameversion=1.0.2\r\n");
    SettingsSandbox::WriteText(linuxPath + ".tmp", "[GAME]\r\ngamever");
    SettingsSandbox::WriteText(linuxPath + ".4242.tmp", "[GAME]\r\n");
    SettingsSandbox::WriteText(sandbox.Root() + "/other.conf.4242.tmp", "not ours");
    SettingsSandbox::WriteText(linuxPath + ".x1.tmp", "not a process's");
    {
        bool loaded = false;
        CConfigFile store(sandbox.WinPath("kill.conf"), loaded);
        store.SetValue("GAME", "gameversion", "1.0.3");
    }
    EXPECT_EQ((std::vector<std::string>{"kill.conf.x1.tmp", "other.conf.4242.tmp"}), [&] {
        std::vector<std::string> names = TempFilesBeside(sandbox.Root());
        std::sort(names.begin(), names.end());
        return names;
    }());
    ConfigSectionMap read;
    ParseConfigText(SettingsSandbox::ReadText(linuxPath), read);
    EXPECT_EQ("1.0.3", read["GAME"]["gameversion"]);
}

// A process killed at any point of a settings save leaves the old or the new file
// whole, and the next run reads it and saves again.
TEST(SettingsKillTest, KilledSaveLeavesTheOldOrTheNewFileWhole)
{
    SettingsSandbox sandbox;
    const std::string linuxPath = sandbox.Root() + "/kill.conf";
    const std::wstring path = sandbox.WinPath("kill.conf");
    const auto write = [&](int i) {
        bool loaded = false;
        CConfigFile store(path, loaded);
        store.SetValue("BIG", "v", i % 2 == 0 ? kNew : kOld);
    };
    const int writeUs = MeasureWriteUs(write);
    int finishedRounds = 0;
    for (unsigned round = 0; round < 20; ++round) {
        SettingsSandbox::WriteText(linuxPath, "[GAME]\r\ngameversion=1.0.2\r\n[BIG]\r\nv=" + kOld + "\r\n");
        CKillRound kill = KillDuringWrites(write, KillDelayUs(writeUs), round);
        finishedRounds += kill.finishedWrites > 0;

        ConfigSectionMap read;
        ConfigTextInfo info = ParseConfigText(SettingsSandbox::ReadText(linuxPath), read);
        EXPECT_FALSE(info.malformed) << "round " << round;
        EXPECT_TRUE(read["BIG"]["v"] == kOld || read["BIG"]["v"] == kNew)
            << "round " << round << " after " << kill.delayUs << " us";
        EXPECT_EQ("1.0.2", read["GAME"]["gameversion"]) << "round " << round;

        bool loaded = false;
        {
            CConfigFile next(path, loaded);
            ASSERT_TRUE(loaded) << "round " << round;
            next.SetValue("GAME", "gameversion", "1.0.3");
        }
        ConfigSectionMap again;
        ParseConfigText(SettingsSandbox::ReadText(linuxPath), again);
        EXPECT_EQ("1.0.3", again["GAME"]["gameversion"]) << "round " << round;
        // What the killed save left beside the file is gone after the next save.
        EXPECT_EQ(std::vector<std::string>{}, TempFilesBeside(sandbox.Root())) << "round " << round;
    }
    // The delays reach past the first saves, so kills land between and inside saves.
    EXPECT_GT(finishedRounds, 0);
}
