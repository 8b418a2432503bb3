/*
 * Exercises Slice's cache-then-disk writing and SliceManager's slice hand-out, flushing and speed
 * sharing on a 250-byte temporary file cut into 100-byte slices. Each test writes through At(i)
 * and then either reads the temporary file back with TmpBytes or checks Written, Cached and the
 * manager's counters. A slice's bytes land at its own offset, 0, 100 or 200.
 */
#include <memory>
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "DownloaderSandbox.h"
#include "Slice.h"
#include "SliceManager.h"
#include "TargetFile.h"

using namespace DOWNLOADER;

class SliceTest : public DownloaderSandbox {
protected:
    void SetUp() override
    {
        DownloaderSandbox::SetUp();
        // Fixed size 100 on 250 bytes gives slices 0-99, 100-199 and 200 to the open end, which
        // the size check below confirms.
        m_run.reset(new RunningOptions(Win("s.bin")));
        m_run->options.slicePolicy = FixedSliceSize;
        m_run->options.slicePolicyValue = 100;
        m_manager = std::make_shared<SliceManager>(&m_run->options, "");
        m_manager->SetFileSize(250);
        ASSERT_EQ(m_manager->CreateTmpFile(true), SUCCESSED);
        ASSERT_EQ(m_manager->Slices().size(), 3u);
    }

    Slice& At(int i) { return *m_manager->Slices()[i]; }
    // Closes the temporary file before reading it back, so it belongs at the end of a test: writes
    // through a slice fail once the file is closed.
    std::string TmpBytes(size_t offset, size_t length)
    {
        m_manager->TmpFile()->Close();
        std::string bytes = ReadAll("s.bin.tmp").substr(offset, length);
        return bytes;
    }

    std::unique_ptr<RunningOptions> m_run;
    std::shared_ptr<SliceManager> m_manager;
};

TEST_F(SliceTest, CachedBytesWaitUntilTheCacheIsFull)
{
    At(0).AllocateCache(20);
    EXPECT_TRUE(At(0).WriteBuffer(std::string(15, 'a').data(), 15));
    EXPECT_EQ(At(0).Cached(), 15);
    EXPECT_EQ(At(0).Written(), 0);
    // Ten bytes do not fit into the five left: the cache goes to disk first.
    EXPECT_TRUE(At(0).WriteBuffer(std::string(10, 'b').data(), 10));
    EXPECT_EQ(At(0).Written(), 15);
    EXPECT_EQ(At(0).Cached(), 10);
    // DownloadedSize counts cached bytes too: 15 written plus 10 cached gives 25.
    EXPECT_EQ(m_manager->DownloadedSize(), 25);
    EXPECT_TRUE(At(0).FlushToDisk());
    EXPECT_EQ(At(0).Written(), 25);
    EXPECT_EQ(At(0).Cached(), 0);
    // The 26th byte is a zero, because the temporary file already spans all 250 bytes and only 25
    // were written.
    EXPECT_EQ(TmpBytes(0, 26), std::string(15, 'a') + std::string(10, 'b') + std::string(1, '\0'));
}

TEST_F(SliceTest, BlockLargerThanTheCacheGoesStraightToDisk)
{
    At(1).AllocateCache(8);
    EXPECT_TRUE(At(1).WriteBuffer("xyz", 3));
    // The 30 bytes exceed the whole 8-byte cache, so the 3 cached bytes are written first and the
    // block then goes to disk directly, keeping offsets 100-132 in order.
    EXPECT_TRUE(At(1).WriteBuffer(std::string(30, 'q').data(), 30));
    EXPECT_EQ(At(1).Written(), 33);
    EXPECT_EQ(At(1).Cached(), 0);
    EXPECT_EQ(TmpBytes(100, 33), "xyz" + std::string(30, 'q'));
}

TEST_F(SliceTest, WithoutACacheEveryBlockIsWritten)
{
    EXPECT_EQ(At(2).CacheCapacity(), 0);
    EXPECT_TRUE(At(2).WriteBuffer("abc", 3));
    EXPECT_TRUE(At(2).WriteBuffer("de", 2));
    // A null pointer or a zero length is accepted but writes nothing, so Written stays at 5.
    EXPECT_TRUE(At(2).WriteBuffer(nullptr, 4));
    EXPECT_TRUE(At(2).WriteBuffer("x", 0));
    EXPECT_EQ(At(2).Written(), 5);
    EXPECT_EQ(TmpBytes(200, 5), "abcde");
}

TEST_F(SliceTest, BytesPastTheRangeAreDroppedAndTheNeighbourKept)
{
    At(1).WriteBuffer(std::string(100, 'n').data(), 100);
    At(0).AllocateCache(1000);
    // Slice 0 covers 100 bytes: of the 130 offered it keeps 100 and reports false, leaving slice
    // 1's bytes at 100-199 untouched.
    EXPECT_FALSE(At(0).WriteBuffer(std::string(130, 'o').data(), 130));
    EXPECT_EQ(At(0).Cached(), 100);
    EXPECT_TRUE(At(0).IsCompleted());
    EXPECT_TRUE(At(0).FlushToDisk());
    // The open-ended last slice ends at the file's end.
    EXPECT_FALSE(At(2).WriteBuffer(std::string(60, 'e').data(), 60));
    EXPECT_EQ(At(2).Written(), 50);
    EXPECT_EQ(TmpBytes(0, 250), std::string(100, 'o') + std::string(100, 'n') + std::string(50, 'e'));
}

TEST_F(SliceTest, CompletionCountsWrittenAndCachedBytes)
{
    EXPECT_FALSE(At(0).IsCompleted());
    At(0).AllocateCache(200);
    At(0).WriteBuffer(std::string(99, 'a').data(), 99);
    EXPECT_FALSE(At(0).IsCompleted());
    At(0).WriteBuffer("a", 1);
    EXPECT_TRUE(At(0).IsCompleted());
    At(2).WriteBuffer(std::string(50, 'c').data(), 50);
    EXPECT_TRUE(At(2).IsCompleted());
    // An open end of a file of unknown size never completes.
    m_manager->SetFileSize(-1);
    EXPECT_FALSE(At(2).IsCompleted());
}

TEST_F(SliceTest, FailedFlushCountsOnlyWhatReachedTheFile)
{
    At(0).AllocateCache(50);
    At(0).WriteBuffer(std::string(10, 'a').data(), 10);
    m_manager->TmpFile()->Close();
    // With the file closed the flush fails, both counters drop to zero, and the error names how
    // many bytes made it: 0 of 10.
    EXPECT_FALSE(At(0).FlushToDisk());
    EXPECT_EQ(At(0).Written(), 0);
    EXPECT_EQ(At(0).Cached(), 0);
    EXPECT_NE(m_run->errors.find("[downloader] Slice[0] flush to disk failed: 0/10"), std::string::npos);
    // A full cache that cannot be written loses the new block too.
    At(1).AllocateCache(4);
    EXPECT_TRUE(At(1).WriteBuffer("abcd", 4));
    EXPECT_FALSE(At(1).WriteBuffer("ef", 2));
    EXPECT_EQ(At(1).Written(), 0);
    EXPECT_EQ(At(1).Cached(), 0);
}

TEST_F(SliceTest, WritesFailWithoutOwnerOrFile)
{
    std::shared_ptr<Slice> slice = m_manager->Slices()[0];
    slice->AllocateCache(10);
    slice->WriteBuffer("abc", 3);
    // The slice outlives its manager here; with the owner gone, every write, flush and completion
    // check returns false.
    m_manager->Reset();
    m_manager.reset();
    EXPECT_FALSE(slice->WriteBuffer("abc", 3));
    EXPECT_FALSE(slice->FlushToDisk());
    EXPECT_FALSE(slice->IsCompleted());
}

TEST_F(SliceTest, ReleaseCacheDropsUnwrittenBytes)
{
    At(0).AllocateCache(10);
    At(0).WriteBuffer("abc", 3);
    At(0).ReleaseCache();
    EXPECT_EQ(At(0).Cached(), 0);
    EXPECT_EQ(At(0).CacheCapacity(), 0);
    // Nothing is left to write, so the flush succeeds and the downloaded total stays at zero.
    EXPECT_TRUE(At(0).FlushToDisk());
    EXPECT_EQ(m_manager->DownloadedSize(), 0);
}

TEST_F(SliceTest, TakeNextSliceHandsOutIdleSlicesInOrder)
{
    At(0).WriteBuffer(std::string(100, 'a').data(), 100);
    // Slice 0 is already complete with 100 bytes, so the first hand-out skips it and marks slice 1
    // HandedOut. Once slices 1 and 2 are out, none remain.
    std::shared_ptr<Slice> first = m_manager->TakeNextSlice(false, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 1);
    EXPECT_EQ(first->state, Slice::HandedOut);
    std::shared_ptr<Slice> second = m_manager->TakeNextSlice(false, nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->index, 2);
    EXPECT_FALSE(m_manager->TakeNextSlice(false, nullptr));
}

TEST_F(SliceTest, TakeNextSliceRetiresFinishedTransfers)
{
    CURLM* multi = curl_multi_init();
    ASSERT_NE(multi, nullptr);
    At(0).AllocateCache(200);
    At(0).WriteBuffer(std::string(100, 'a').data(), 100);
    At(0).state = Slice::Started;
    At(0).easyHandle = curl_easy_init();
    ASSERT_EQ(curl_multi_add_handle(multi, At(0).easyHandle), CURLM_OK);
    At(2).AllocateCache(200);
    At(2).WriteBuffer(std::string(50, 'c').data(), 50);

    // Passing true with the multi handle retires a finished Started slice: its easy handle is
    // removed and cleared, and its cache is flushed to disk and released.
    std::shared_ptr<Slice> next = m_manager->TakeNextSlice(true, multi);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->index, 1);
    EXPECT_EQ(At(0).easyHandle, nullptr);
    EXPECT_EQ(At(0).Written(), 100);
    EXPECT_EQ(At(0).CacheCapacity(), 0);
    // The walk stopped at the handed-out slice; the last one is retired later.
    EXPECT_EQ(At(2).Cached(), 50);
    EXPECT_FALSE(m_manager->TakeNextSlice(true, multi));
    EXPECT_EQ(At(2).Written(), 50);
    EXPECT_EQ(At(2).CacheCapacity(), 0);
    EXPECT_EQ(m_run->errors, "");
    curl_multi_cleanup(multi);
}

TEST_F(SliceTest, FlushWritesEveryCacheAndTheIndex)
{
    At(0).AllocateCache(50);
    At(0).WriteBuffer("abc", 3);
    At(2).AllocateCache(50);
    At(2).WriteBuffer("xyz", 3);
    // Flush writes every slice's cache and then the .efdindex file beside the target, logging its
    // start to the verbose stream.
    m_manager->Flush();
    EXPECT_NE(m_run->verbose.find("[downloader] Start flushing cache to disk."), std::string::npos);
    EXPECT_EQ(At(0).Written(), 3);
    EXPECT_EQ(At(2).Written(), 3);
    EXPECT_TRUE(Exists("s.bin.efdindex"));
    EXPECT_EQ(m_run->errors, "");
}

TEST_F(SliceTest, NewSpeedLimitIsSharedAmongAllSlices)
{
    At(0).WriteBuffer(std::string(100, 'a').data(), 100);
    // 1000 over three slices is 333.33, and each slice gets 334, completed slice 0 included. A
    // negative total clears the caps to 0, and 900 splits evenly into 300.
    m_manager->SpreadSpeedCap(1000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(At(i).speedCap.load(), 334.0) << i;
    }
    m_manager->SpreadSpeedCap(-1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(At(i).speedCap.load(), 0.0) << i;
    }
    m_manager->SpreadSpeedCap(900);
    EXPECT_EQ(At(2).speedCap.load(), 300.0);
    m_manager->Reset();
    // Called after Reset only to show that it returns without failing.
    m_manager->SpreadSpeedCap(500);
}
