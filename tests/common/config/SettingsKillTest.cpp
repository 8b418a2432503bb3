#include <gtest/gtest.h>

#include "KillLoop.h"
#include "SettingsSandbox.h"
#include "config/CConfigFile.h"
#include "config/ConfigText.h"

namespace {

// Values large enough that a kill often lands inside a save.
const std::string kOld(64 * 1024, 'a');
const std::string kNew(64 * 1024, 'b');

} // namespace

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
    }
    // The delays reach past the first saves, so kills land between and inside saves.
    EXPECT_GT(finishedRounds, 0);
}
