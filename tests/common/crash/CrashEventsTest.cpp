#include "StringUtil.h"
#include "crash/CrashEvents.h"
#include <Sandbox.h>
#include <Win32.h>
#include <WinCrashSafe.h>
#include <gtest/gtest.h>
#include <vector>

TEST(CrashEventsTest, PendingEventComesBackOnceWithItsParameters)
{
    CSandbox box;
    box.MakeDir(L"C:\\L\\LauncherLog\\dump");
    ASSERT_TRUE(Win32PrepareCrashFolder(L"C:\\L"));
    const std::wstring dump = L"C:\\L\\LauncherLog\\dump\\Spiel \"\x00E4\"\\x.dmp";
    box.MakeDir(L"C:\\L\\LauncherLog\\dump\\Spiel \"\x00E4\"");
    WritePendingCrashEvent(dump.c_str(), WStringToUtf8(dump).c_str(), 1234);
    EXPECT_EQ("{\"cost\":1234,\"filename\":\"C:\\\\L\\\\LauncherLog\\\\dump\\\\Spiel \\\"\xC3\xA4\\\"\\\\x.dmp\"}\n",
              box.ReadFile(dump + L".event"));

    // The event lies in a subfolder here; the next run looks in the dump folder itself.
    const std::wstring folder = L"C:\\L\\LauncherLog\\dump\\Spiel \"\x00E4\"";
    box.WriteFile(folder + L"\\other.dmp", "MDMP");
    std::vector<Json::Value> posted;
    EXPECT_EQ(1, ForwardPendingCrashEvents(folder, [&](const Json::Value& p) { posted.push_back(p); }));
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(WStringToUtf8(dump), posted[0]["filename"].asString());
    EXPECT_EQ(1234, posted[0]["cost"].asInt());
    EXPECT_FALSE(box.Exists(dump + L".event"));
    EXPECT_TRUE(box.Exists(folder + L"\\other.dmp"));
    EXPECT_EQ(0, ForwardPendingCrashEvents(folder, [&](const Json::Value& p) { posted.push_back(p); }));
    EXPECT_EQ(1u, posted.size());
}

TEST(CrashEventsTest, DamagedEventsAreDroppedWithoutPosting)
{
    CSandbox box;
    const std::wstring folder = L"C:\\dump";
    box.WriteFile(folder + L"\\a.dmp.event", "{\"cost\":5,\"filename\":\"C:\\\\x");
    box.WriteFile(folder + L"\\b.dmp.event", "[1,2]");
    box.WriteFile(folder + L"\\c.dmp.event", "{\"cost\":\"5\",\"filename\":\"x\"}");
    box.WriteFile(folder + L"\\d.dmp.event", "{\"cost\":7,\"filename\":\"C:\\\\d.dmp\"}\n");
    std::vector<Json::Value> posted;
    EXPECT_EQ(1, ForwardPendingCrashEvents(folder, [&](const Json::Value& p) { posted.push_back(p); }));
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ("C:\\d.dmp", posted[0]["filename"].asString());
    for (const wchar_t* name : {L"a", L"b", L"c", L"d"})
        EXPECT_FALSE(box.Exists(folder + L"\\" + name + L".dmp.event")) << name;
    EXPECT_EQ(0, ForwardPendingCrashEvents(L"C:\\missing", [&](const Json::Value& p) { posted.push_back(p); }));
}
