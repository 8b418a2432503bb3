/*
 * Checks the file helpers that turn UTF-8, backslash-separated paths into files: text conversion,
 * parent folders, folder creation, opening, sizing and seeking streams, and making files of a
 * fixed or empty size. Paths go to the code through Win, and the same files are checked on the
 * host through Linux and the sandbox's read and write helpers. Failure cases covered are bad
 * UTF-8, a file in the way of a folder, forward slashes, a folder as target, a negative size and a
 * full disk.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "DownloadFileUtil.h"
#include "DownloaderSandbox.h"

using namespace DOWNLOADER;

class DownloadFileUtil : public DownloaderSandbox {};

TEST_F(DownloadFileUtil, Utf8ToUtf16StopsAtNulAndRejectsBadText)
{
    EXPECT_EQ(Utf8ToUtf16(""), L"");
    EXPECT_EQ(Utf8ToUtf16("D:\\gr\xc3\xbc\xc3\x9f"), L"D:\\gr\u00fc\u00df");
    // The explicit length keeps the NUL inside the string, so any stop at the NUL comes from the
    // conversion and not from the constructor.
    EXPECT_EQ(Utf8ToUtf16(std::string("ab\0cd", 5)), L"ab");
    // One invalid UTF-8 byte empties the whole result, not just the bad part.
    EXPECT_EQ(Utf8ToUtf16("bad \xff byte"), L"");
}

TEST_F(DownloadFileUtil, ParentDirectoryUsesBackslashesOnly)
{
    struct Case {
        const char* path;
        const char* parent;
    } cases[] = {
        {"D:\\a\\b.bin", "D:\\a"}, {"D:\\b.bin", "D:"}, {"b.bin", ""},
        {"\\b.bin", ""},           {"D:/a/b.bin", ""},  {"D:\\a/b\\c", "D:\\a/b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetParentDirectory(c.path), c.parent) << c.path;
    }
}

TEST_F(DownloadFileUtil, EnsureDirectoryMakesTheChainAndRefusesAFileInTheWay)
{
    // An empty path counts as a folder that already exists.
    EXPECT_TRUE(EnsureDirectory(""));
    EXPECT_TRUE(EnsureDirectory(Win("x\\y\\z")));
    EXPECT_TRUE(std::filesystem::is_directory(Linux("x/y/z")));
    EXPECT_TRUE(EnsureDirectory(Win("x\\y")));
    WriteAll("plain", "data");
    // A regular file named plain blocks the chain, so its subfolder cannot be made.
    EXPECT_FALSE(EnsureDirectory(Win("plain\\sub")));
}

TEST_F(DownloadFileUtil, OpenFileUtf8NeedsPathAndMode)
{
    WriteAll("f.bin", "abc");
    // Nothing is opened with an empty mode, and the read below shows the file was not truncated
    // either.
    EXPECT_EQ(OpenFileUtf8(Win("f.bin"), ""), nullptr);
    EXPECT_EQ(OpenFileUtf8("", "rb"), nullptr);
    EXPECT_EQ(ReadAll("f.bin"), "abc");
    EXPECT_EQ(OpenFileUtf8(Win("missing.bin"), "rb"), nullptr);
    FILE* stream = OpenFileUtf8(Win("f.bin"), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(GetStreamSize(stream), 3);
    EXPECT_EQ(SeekStream(stream, 1), 0);
    EXPECT_EQ(fgetc(stream), 'b');
    fclose(stream);
    // A null stream gives size 0 and a seek result of -1.
    EXPECT_EQ(GetStreamSize(nullptr), 0);
    EXPECT_EQ(SeekStream(nullptr, 0), -1);
}

TEST_F(DownloadFileUtil, CreateFixedSizeFileOverALongerFileLeavesExactlyZeros)
{
    WriteAll("dir/old.bin", std::string(5000, 'x'));
    FILE* stream = nullptr;
    ASSERT_TRUE(CreateFixedSizeFile(Win("dir\\old.bin"), 1234, &stream));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ftell(stream), 0);
    fclose(stream);
    // The 5000-byte old file is cut to exactly 1234 bytes, all of them zero.
    EXPECT_EQ(ReadAll("dir/old.bin"), std::string(1234, '\0'));
}

// The length is given its space on the disk at once, as Windows gives it, so that a full
// disk shows when the file is made and not in the middle of the transfer.
TEST_F(DownloadFileUtil, CreateFixedSizeFileReservesItsSpace)
{
    const long long size = 8 << 20;
    FILE* stream = nullptr;
    ASSERT_TRUE(CreateFixedSizeFile(Win("reserved.bin"), size, &stream));
    fclose(stream);
    struct stat st {};
    ASSERT_EQ(0, stat(Linux("reserved.bin").c_str(), &st));
    EXPECT_EQ(size, st.st_size);
    // st_blocks counts 512-byte units, so fewer than size / 512 blocks would mean part of the file
    // has no disk space behind it.
    EXPECT_GE(static_cast<long long>(st.st_blocks) * 512, size) << "the file is sparse";
}

// A disk without the room refuses the file, and none is left behind.
TEST_F(DownloadFileUtil, CreateFixedSizeFileOnAFullDiskFailsAndLeavesNoFile)
{
    std::filesystem::create_directories(Linux("small"));
    // Mounting needs privilege, and the test is skipped without it. The 1 MiB tmpfs cannot hold
    // the 4 MiB file asked for below.
    if (mount("tmpfs", Linux("small").c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a disk here";
    FILE* stream = nullptr;
    const bool created = CreateFixedSizeFile(Win("small\\big.bin"), 4 << 20, &stream);
    // Checked before the unmount, because after it the path shows the folder beneath the mount.
    const bool left = std::filesystem::exists(Linux("small/big.bin"));
    if (stream != nullptr) fclose(stream);
    umount2(Linux("small").c_str(), MNT_DETACH);
    EXPECT_FALSE(created);
    EXPECT_FALSE(left);
}

TEST_F(DownloadFileUtil, CreateFixedSizeFileMakesMissingFolders)
{
    FILE* stream = nullptr;
    ASSERT_TRUE(CreateFixedSizeFile(Win("new\\deep\\f.bin"), 10, &stream));
    fclose(stream);
    EXPECT_EQ(ReadAll("new/deep/f.bin"), std::string(10, '\0'));
}

TEST_F(DownloadFileUtil, CreateFixedSizeFileWithForwardSlashesMakesNoFolder)
{
    FILE* stream = nullptr;
    EXPECT_FALSE(CreateFixedSizeFile("D:/none/f.bin", 10, &stream));
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(std::filesystem::exists(Linux("none")));
}

TEST_F(DownloadFileUtil, CreateFixedSizeFileOfSizeZeroLeavesAnEmptyFileAndNoStream)
{
    WriteAll("zero.bin", "old content");
    // A non-null starting value lets the test see that the call writes nullptr for a size of zero.
    FILE* stream = reinterpret_cast<FILE*>(1);
    EXPECT_TRUE(CreateFixedSizeFile(Win("zero.bin"), 0, &stream));
    EXPECT_EQ(stream, nullptr);
    EXPECT_TRUE(Exists("zero.bin"));
    EXPECT_EQ(ReadAll("zero.bin"), "");
}

TEST_F(DownloadFileUtil, CreateFixedSizeFileFailsOnAFolderAndANegativeSize)
{
    std::filesystem::create_directories(Linux("afolder"));
    FILE* stream = nullptr;
    // Neither call sets the stream: a folder cannot become the file, and a negative size is
    // refused.
    EXPECT_FALSE(CreateFixedSizeFile(Win("afolder"), 10, &stream));
    EXPECT_FALSE(CreateFixedSizeFile(Win("neg.bin"), -1, &stream));
    EXPECT_EQ(stream, nullptr);
}

TEST_F(DownloadFileUtil, CreateEmptyFileEmptiesAndOpensForWriting)
{
    WriteAll("e.bin", "content");
    FILE* stream = CreateEmptyFile(Win("e.bin"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(GetStreamSize(stream), 0);
    fputs("new", stream);
    fclose(stream);
    EXPECT_EQ(ReadAll("e.bin"), "new");
}
