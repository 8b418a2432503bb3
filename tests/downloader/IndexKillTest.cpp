#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DownloaderSandbox.h"
#include "KillLoop.h"
#include "Slice.h"
#include "SliceManager.h"

using namespace DOWNLOADER;

namespace {

class IndexKillTest : public DownloaderSandbox {};

// A plan of many slices, so that writing the index takes long enough to be cut.
std::shared_ptr<SliceManager> Plan(RunningOptions& run)
{
    auto manager = std::make_shared<SliceManager>(&run.options, "https://cdn.invalid/file.bin");
    manager->SetFileSize(4000);
    EXPECT_EQ(manager->CreateTmpFile(true), SUCCESSED);
    return manager;
}

} // namespace

// A process killed at any point of an index write leaves an index that resumes the
// download: the previous one or the new one, never a torn file.
TEST_F(IndexKillTest, KilledIndexWriteLeavesAnIndexThatResumes)
{
    RunningOptions run(Win("dl\\file.bin"));
    run.options.url = "https://example.invalid/file.bin";
    run.options.slicePolicy = FixedSliceSize;
    run.options.slicePolicyValue = 1;
    std::shared_ptr<SliceManager> manager = Plan(run);
    ASSERT_GT(manager->Slices().size(), 1000u);
    const auto write = [&](int i) {
        // Each write moves one slice's progress, so old and new indexes differ.
        manager->Slices()[static_cast<size_t>(i) % manager->Slices().size()]->WriteBuffer("x", 1);
        manager->WriteIndex();
    };
    const int writeUs = MeasureWriteUs(write);
    int finishedRounds = 0;
    for (unsigned round = 0; round < 20; ++round) {
        ASSERT_TRUE(manager->WriteIndex());
        CKillRound kill = KillDuringWrites(write, KillDelayUs(writeUs), round);
        finishedRounds += kill.finishedWrites > 0;

        auto resumed = std::make_shared<SliceManager>(&run.options, "https://cdn.invalid/file.bin");
        EXPECT_EQ(SUCCESSED, resumed->LoadIndex(4000, "")) << "round " << round << " after " << kill.delayUs << " us";
        EXPECT_EQ(manager->Slices().size(), resumed->Slices().size()) << "round " << round;
        resumed->Reset();
    }
    manager->Reset();
    EXPECT_GT(finishedRounds, 0);
}
