/*
 * Kills the process again and again while it rewrites the encrypted record file. The test checks
 * that a read afterwards finds either the full old list or the full new list, never a mix or a
 * truncated one. Each round first puts back the old list, then lets KillDuringWrites run
 * alternating writes until the kill lands. Finally it writes and reads a small list, to show the
 * file is still usable after the kill.
 */
#include <gtest/gtest.h>

#include <Win32.h>
#include "../config/SettingsSandbox.h"
#include "CAes.h"
#include "CProgramSettings.h"
#include "KillLoop.h"
#include "runtime/FileMd5Item.h"

namespace {

// Many records, so that a kill often lands inside the file's replacement.
std::vector<FileMd5Item> Records(char mark, int count)
{
    // Every record differs by its mark and index, so a list mixed from two writes, or a cut-short
    // list, cannot match either expected list.
    std::vector<FileMd5Item> records;
    for (int i = 0; i < count; ++i) {
        FileMd5Item item;
        item.strurl = "https://cdn.example.test/pkg/" + std::string(1, mark) + std::to_string(i) + ".7z";
        item.name = "D:\\Games\\" + std::string(1, mark) + std::to_string(i) + ".7z";
        item.md5 = std::string(32, mark);
        records.push_back(item);
    }
    return records;
}

// Compares size first, then every field in order, so both reordered and missing records count as
// different.
bool Same(const std::vector<FileMd5Item>& a, const std::vector<FileMd5Item>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].strurl != b[i].strurl || a[i].name != b[i].name || a[i].md5 != b[i].md5) return false;
    return true;
}

} // namespace

// A process killed at any point of writing the unpack records leaves the old or the
// new list whole, and the next run reads and writes them.
TEST(RecordsKillTest, KilledWriteLeavesTheOldOrTheNewRecordsWhole)
{
    // The key must be in place before any write, or the writes would leave the file unchanged.
    CProgramSettings::Instance().Set(kAesKeySetting, "0123456789ABCDEF");
    SettingsSandbox sandbox;
    const std::wstring path = sandbox.WinPath("data1.0.2");
    const std::vector<FileMd5Item> oldRecords = Records('a', 600);
    const std::vector<FileMd5Item> newRecords = Records('b', 500);
    // Even-numbered writes store the new list and odd ones the old, so whichever write is cut off,
    // the last finished write is one of the two lists.
    const auto write = [&](int i) { WriteFileMd5List(path, i % 2 == 0 ? newRecords : oldRecords); };
    // The measured time of one write sets the kill delay, so that kills tend to fall inside a
    // write rather than before or after it.
    const int writeUs = MeasureWriteUs(write);
    int finishedRounds = 0;
    for (unsigned round = 0; round < 20; ++round) {
        // Restores the old list each round, so "old or new" always refers to the same two lists.
        WriteFileMd5List(path, oldRecords);
        CKillRound kill = KillDuringWrites(write, KillDelayUs(writeUs), round);
        // Counts rounds in which at least one write finished before the kill.
        finishedRounds += kill.finishedWrites > 0;

        std::vector<FileMd5Item> read;
        ReadFileMd5Records(path, read);
        EXPECT_TRUE(Same(read, oldRecords) || Same(read, newRecords))
            << "round " << round << " after " << kill.delayUs << " us: " << read.size() << " records";

        // Shows that a file left behind by a kill can be overwritten and read back normally.
        WriteFileMd5List(path, Records('c', 2));
        ReadFileMd5Records(path, read);
        EXPECT_TRUE(Same(read, Records('c', 2))) << "round " << round;
    }
    // Without a single finished write, the test would only have checked the untouched old file.
    EXPECT_GT(finishedRounds, 0);
}
