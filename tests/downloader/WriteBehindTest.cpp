#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "DownloaderSandbox.h"
#include "Slice.h"
#include "SliceManager.h"
#include "TargetFile.h"

using namespace DOWNLOADER;

// Two slices of 2 MiB whose caches are large enough to be written behind the transfer.
class WriteBehindTest : public DownloaderSandbox {
protected:
    static const long long kSlice = 2 * 1024 * 1024;

    void SetUp() override
    {
        DownloaderSandbox::SetUp();
        m_run.reset(new RunningOptions(Win("w.bin")));
        m_run->options.slicePolicy = FixedSliceNum;
        m_run->options.slicePolicyValue = 2;
        m_manager = std::make_shared<SliceManager>(&m_run->options, "");
        m_manager->SetFileSize(2 * kSlice);
        ASSERT_EQ(m_manager->CreateTmpFile(true), SUCCESSED);
        ASSERT_EQ(m_manager->Slices().size(), 2u);
        std::mt19937 random(77);
        m_content.resize(2 * kSlice);
        for (char& c : m_content) c = static_cast<char>(random() & 0xff);
        for (int i = 0; i < 2; ++i) At(i).AllocateCache(Slice::kWriteBehindCache * 2);
    }

    Slice& At(int i) { return *m_manager->Slices()[i]; }
    // Hands slice i its next block of the content, of the given length.
    bool Feed(int i, long long length)
    {
        long long& at = m_fed[i];
        bool kept = At(i).WriteBuffer(m_content.data() + i * kSlice + at, static_cast<int>(length));
        at += length;
        return kept;
    }

    std::unique_ptr<RunningOptions> m_run;
    std::shared_ptr<SliceManager> m_manager;
    std::string m_content;
    long long m_fed[2] = {0, 0};
};

TEST_F(WriteBehindTest, BlocksLandAtTheirOffsetsAndEveryByteIsCountedOnceWhileWritesRun)
{
    EXPECT_EQ(Slice::kWriteBehindCache, At(0).CacheCapacity()) << "a cache written behind is two halves";
    std::mt19937 random(5);
    while (m_fed[0] < kSlice || m_fed[1] < kSlice) {
        for (int i = 0; i < 2; ++i) {
            long long length = std::min<long long>(kSlice - m_fed[i], 1000 + random() % (300 * 1024));
            if (length <= 0) continue;
            ASSERT_TRUE(Feed(i, length));
            long long written = 0, pending = 0;
            At(i).Counters(written, pending);
            ASSERT_EQ(m_fed[i], written + pending);
            ASSERT_LE(At(i).Written(), m_fed[i]);
        }
    }
    EXPECT_TRUE(At(0).IsCompleted());
    EXPECT_TRUE(At(1).IsCompleted());
    EXPECT_EQ(2 * kSlice, m_manager->DownloadedSize());
    // Bytes past the range still find no room while its last half is being written.
    EXPECT_FALSE(At(0).WriteBuffer("x", 1));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(At(i).FlushToDisk());
        EXPECT_EQ(kSlice, At(i).Written());
        EXPECT_EQ(0, At(i).Cached());
    }
    m_manager->TmpFile()->Close();
    EXPECT_TRUE(ReadAll("w.bin.tmp") == m_content);
}

TEST_F(WriteBehindTest, AFailedWriteBehindKeepsOnlyWhatReachedTheFileAndRefusesTheRest)
{
    const long long half = At(0).CacheCapacity();
    ASSERT_TRUE(Feed(0, half));
    ASSERT_TRUE(Feed(0, 100)); // the first half goes to the writer
    ASSERT_TRUE(At(0).FlushToDisk());
    ASSERT_EQ(half + 100, At(0).Written());

    m_manager->TmpFile()->Close(); // the disk goes away
    ASSERT_TRUE(Feed(0, half));
    Feed(0, 100); // hands the full half to the writer, which fails
    EXPECT_FALSE(At(0).FlushToDisk());
    EXPECT_EQ(half + 100, At(0).Written());
    EXPECT_FALSE(Feed(0, 10)) << "later bytes would land at the wrong offset";
    EXPECT_FALSE(At(0).IsCompleted());
    EXPECT_NE(m_run->errors.find("[downloader] Slice[0] write to disk failed: 0/"), std::string::npos) << m_run->errors;

    // A new attempt starts over from what is on disk.
    ASSERT_TRUE(m_manager->TmpFile()->Open());
    At(0).AllocateCache(Slice::kWriteBehindCache * 2);
    EXPECT_TRUE(At(0).WriteBuffer(m_content.data() + half + 100, 10));
    EXPECT_TRUE(At(0).FlushToDisk());
    EXPECT_EQ(half + 110, At(0).Written());
}

TEST_F(WriteBehindTest, SlicesDestroyedWhileTheirWritesRunWaitForThem)
{
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(Feed(0, At(0).CacheCapacity()));
        ASSERT_TRUE(Feed(0, 1));
        ASSERT_TRUE(Feed(1, At(1).CacheCapacity()));
        ASSERT_TRUE(Feed(1, 1));
    }
    m_manager->Reset();
    m_manager.reset();
    // Each slice had three halves handed to the writer; all of them are in the file.
    const std::string file = ReadAll("w.bin.tmp");
    const size_t half = Slice::kWriteBehindCache;
    ASSERT_EQ(static_cast<size_t>(2 * kSlice), file.size());
    EXPECT_TRUE(file.compare(0, 2 * half + 2, m_content, 0, 2 * half + 2) == 0);
    EXPECT_TRUE(file.compare(kSlice, 2 * half + 2, m_content, kSlice, 2 * half + 2) == 0);
}
