/*
 * Checks TargetFile's positioned writes, opening, creating, sizing and hashing against real files
 * in the sandbox. Each test writes through WriteAt at explicit offsets and reads the result back
 * with ReadAll after Close, so the order of the writes never decides where bytes land.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "DownloaderSandbox.h"
#include "TargetFile.h"
#include "Win32.h"

using namespace DOWNLOADER;

class TargetFileTest : public DownloaderSandbox {};

TEST_F(TargetFileTest, CreateWritesAtOffsetsInAnyOrder)
{
    TargetFile file(Win("t.tmp"));
    ASSERT_TRUE(file.Create(10));
    EXPECT_TRUE(file.IsOpen());
    // While the file is open, a second Create or an Open fails.
    EXPECT_FALSE(file.Create(10));
    EXPECT_FALSE(file.Open());
    EXPECT_EQ(file.WriteAt(6, "6789", 4), 4);
    EXPECT_EQ(file.WriteAt(0, "012", 3), 3);
    EXPECT_EQ(file.WriteAt(3, "345", 3), 3);
    EXPECT_EQ(file.Size(), 10);
    // Measuring the length must not move the next write.
    EXPECT_EQ(file.WriteAt(8, "xy", 2), 2);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadAll("t.tmp"), "01234567xy");
    // Size still answers after Close, reading the length of the file on disk.
    EXPECT_EQ(file.Size(), 10);
}

TEST_F(TargetFileTest, WriteAtRefusesNothingToWrite)
{
    TargetFile file(Win("t.tmp"));
    // Before Create there is no open file, so the write returns 0.
    EXPECT_EQ(file.WriteAt(0, "a", 1), 0);
    ASSERT_TRUE(file.Create(4));
    EXPECT_EQ(file.WriteAt(0, "a", 0), 0);
    EXPECT_EQ(file.WriteAt(0, nullptr, 1), 0);
    EXPECT_EQ(file.WriteAt(-1, "a", 1), 0);
    file.Close();
    EXPECT_EQ(file.WriteAt(0, "a", 1), 0);
    // None of the refused writes touched the file, which still holds the four zero bytes that
    // Create gave it.
    EXPECT_EQ(ReadAll("t.tmp"), std::string(4, '\0'));
}

TEST_F(TargetFileTest, CreateOfSizeZeroOrUnknownIsEmptyAndOpen)
{
    WriteAll("u.tmp", "leftover");
    TargetFile file(Win("u.tmp"));
    // Create with -1 empties the leftover file instead of sizing it, and later writes extend it
    // from offset 0.
    ASSERT_TRUE(file.Create(-1));
    EXPECT_EQ(file.Size(), 0);
    EXPECT_EQ(file.WriteAt(0, "abc", 3), 3);
    EXPECT_EQ(file.WriteAt(3, "de", 2), 2);
    file.Close();
    EXPECT_EQ(ReadAll("u.tmp"), "abcde");
}

TEST_F(TargetFileTest, OpenFindsOnlyAnExistingFile)
{
    TargetFile missing(Win("missing.tmp"));
    // Open never creates a missing file, and Size reports -1 for it.
    EXPECT_FALSE(missing.Open());
    EXPECT_FALSE(Exists("missing.tmp"));
    EXPECT_EQ(missing.Size(), -1);

    WriteAll("e.tmp", "0123456789");
    TargetFile file(Win("e.tmp"));
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.Size(), 10);
    EXPECT_EQ(file.WriteAt(2, "AB", 2), 2);
    file.Close();
    EXPECT_EQ(ReadAll("e.tmp"), "01AB456789");
}

TEST_F(TargetFileTest, OpenRefusesAReadOnlyFile)
{
    WriteAll("ro.tmp", "data");
    ASSERT_TRUE(SetFileAttributesW(L"D:\\ro.tmp", FILE_ATTRIBUTE_READONLY));
    TargetFile file(Win("ro.tmp"));
    // Open refuses a read-only file, yet Size still reads its 4 bytes.
    EXPECT_FALSE(file.Open());
    EXPECT_EQ(file.Size(), 4);
}

TEST_F(TargetFileTest, WritesAfterHashingLandAtTheirOffsets)
{
    TargetFile file(Win("h.tmp"));
    ASSERT_TRUE(file.Create(6));
    ASSERT_EQ(file.WriteAt(0, "abc", 3), 3);
    std::string hash;
    ASSERT_EQ(file.Hash(Md5OfStream, Md5OfFile, nullptr, hash), SUCCESSED);
    // The hash read the stream to its end; the next write continues at 3.
    EXPECT_EQ(file.WriteAt(3, "def", 3), 3);
    file.Close();
    EXPECT_EQ(ReadAll("h.tmp"), "abcdef");
}
