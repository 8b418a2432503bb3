/*
 * Checks the progress text and percent helpers against fixed tables: speed strings for download
 * and repair, repair time left, and the overall unpack and repair-check percents.
 */
#include "main/ProgressTexts.h"

#include <gtest/gtest.h>

TEST(ProgressTexts, SpeedThresholdsAreStrictlyAboveAKilobyteAndAMegabyte)
{
    // Download texts use a lowercase b and repair texts an uppercase B. A unit steps up only when
    // the speed is above 1024 or 1048576, so 1024 stays "1024.00b/s" while 1025 becomes 1025/1024
    // ≈ 1.001, shown as "1.00Kb/s".
    struct Row {
        double speed;
        const wchar_t* download;
        const wchar_t* repair;
    } rows[] = {
        {0, L"0.00b/s", L"0.00B/s"},          {512.5, L"512.50b/s", L"512.50B/s"},
        {1024, L"1024.00b/s", L"1024.00B/s"}, {1025, L"1.00Kb/s", L"1.00KB/s"},
        {1536, L"1.50Kb/s", L"1.50KB/s"},     {1048576, L"1024.00Kb/s", L"1024.00KB/s"},
        {1048577, L"1.00Mb/s", L"1.00MB/s"},  {5.25 * 1048576, L"5.25Mb/s", L"5.25MB/s"},
    };
    for (const Row& row : rows) {
        // Each row's speed is reported with any failure, so a broken row can be told apart from
        // the others in the loop.
        SCOPED_TRACE(row.speed);
        EXPECT_EQ(row.download, DownloadSpeedText(row.speed));
        EXPECT_EQ(row.repair, RepairSpeedText(row.speed));
    }
}

TEST(ProgressTexts, RepairTimeLeftUpToTheTwentyFifthHour)
{
    // Hours are not folded into days: 89999 s is 24:59:59. From 90000 s, which is 25 hours, the
    // caller's own text is returned instead.
    struct Row {
        long long seconds;
        const wchar_t* text;
    } rows[] = {
        {0, L"00:00:00"},     {59, L"00:00:59"},    {61, L"00:01:01"},   {3599, L"00:59:59"},
        {86400, L"24:00:00"}, {89999, L"24:59:59"}, {90000, L"Over 1d"}, {400000, L"Over 1d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(row.text, RepairTimeText(row.seconds, L"Over 1d"));
    }
}

TEST(ProgressTexts, OverallUnpackAndRepairCheckPercents)
{
    EXPECT_EQ(0, OverallUnpackPercent(0, 0, 2));
    // The current package's percent is spread over the count: 50 % of the first of two packages is
    // 25, and 50 % with one already done is (100 + 50) / 2 = 75.
    EXPECT_EQ(25, OverallUnpackPercent(50, 0, 2));
    EXPECT_EQ(75, OverallUnpackPercent(50, 1, 2));
    EXPECT_EQ(66, OverallUnpackPercent(100, 1, 3)); // integer division
    EXPECT_EQ(100, OverallUnpackPercent(100, 1, 2));
    EXPECT_EQ(100, OverallUnpackPercent(100, 5, 2)); // at most 100
    EXPECT_EQ(40, OverallUnpackPercent(40, 0, 0));   // no package counted
    EXPECT_EQ(0, OverallUnpackPercent(-5, 0, 1));

    EXPECT_EQ(0, RepairCheckPercent(0, 0));
    EXPECT_EQ(0, RepairCheckPercent(5, 0));
    // 3 * 100 / 8 = 37.5 truncates to 37. A total of 0 gives 0 instead of dividing.
    EXPECT_EQ(37, RepairCheckPercent(3, 8));
    EXPECT_EQ(100, RepairCheckPercent(8, 8));
    EXPECT_EQ(100, RepairCheckPercent(9, 8));
    EXPECT_EQ(50, RepairCheckPercent(2000000000LL, 4000000000LL)); // no overflow past int
}
