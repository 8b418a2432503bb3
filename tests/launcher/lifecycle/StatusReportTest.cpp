/*
 * Checks BuildLauncherStatusEvent and LauncherStatusText. Each event carries a fixed id and page,
 * and its params are JSON holding launcher_version, status, status_msg and cost in that order,
 * where cost is the second time minus the first. FixedTexts pins the text for each status code.
 */
#include "StatusReport.h"

#include <gtest/gtest.h>

#include "LifecycleTestKit.h"

using lifecycletest::ParseJson;

namespace {

TEST(StatusReport, EventCarriesVersionStatusTextAndCost)
{
    const struct {
        int status;
        std::string text;
    } rows[] = {
        {kStatusUpdateLauncher, LauncherStatusText(kStatusUpdateLauncher)},
        {kStatusShowContinueDownload, LauncherStatusText(kStatusShowContinueDownload)},
        {kStatusDownloadDone, "spare download file success: https://b/p.7z"},
        {kStatusUncompressFailed, "compress file failed: D:\\\xE6\xB8\xB8\xE6\x88\x8F\\p.7z,code=13"},
        {kStatusShowDownload, ""}, // an empty text is sent as it is
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        // Cost is 6001234567 - 1000 = 6001233567, past the 32-bit range.
        LauncherEvent event = BuildLauncherStatusEvent(row.status, row.text, 1000, 6001234567LL);
        EXPECT_EQ(L"launcher_mainInterface.0.show", event.id);
        EXPECT_EQ(L"launcher_mainInterface", event.page);
        Json::Value expected(Json::objectValue);
        expected["launcher_version"] = "1.7.3";
        expected["status"] = row.status;
        expected["status_msg"] = row.text;
        expected["cost"] = Json::Int64(6001233567LL);
        Json::Value sent = ParseJson(event.params);
        EXPECT_EQ(expected, sent);
        // Shows the cost was kept as a 64-bit integer rather than being truncated or turned into a
        // double.
        EXPECT_TRUE(sent["cost"].isInt64());
        EXPECT_TRUE(sent["status"].isInt());
    }
}

TEST(StatusReport, ParameterTextHasTheMembersInTheirOrderByteForByte)
{
    // 1500 - 1000 gives the cost 500.
    const LauncherEvent event = BuildLauncherStatusEvent(kStatusShowStartGame, "show start game btn", 1000, 1500);
    EXPECT_EQ("{\"launcher_version\":\"1.7.3\",\"status\":3,\"status_msg\":\"show start game btn\",\"cost\":500}",
              event.params);
}

TEST(StatusReport, FixedTexts)
{
    // Codes with no fixed text, 0, 7, 8 and 11 to 13, return an empty string.
    const std::pair<int, const char*> rows[] = {
        {1, "update launcher"},
        {2, "uncompress game package"},
        {3, "show start game btn"},
        {4, "show download game btn"},
        {5, "show continue download game btn"},
        {6, "show update download game btn"},
        {9, "compare package md5"},
        {10, "compare package finished"},
        {7, ""},
        {8, ""},
        {11, ""},
        {12, ""},
        {0, ""},
        {13, ""},
    };
    for (const auto& row : rows) EXPECT_STREQ(row.second, LauncherStatusText(row.first)) << row.first;
}

} // namespace
