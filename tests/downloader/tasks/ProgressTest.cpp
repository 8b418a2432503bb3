/*
 * Tests the Progress tree. AddChild adds a child's total to its parent's. A child's SetValue
 * clamps to its own total and passes only the change up to its parent. The root tells a
 * ProgressObs the summed done and total plus a whole percent. RecordingObs stores every call, so
 * tests can compare exact sequences, and flags any two calls that overlap; the threaded test uses
 * that flag to show the root hands reports on one at a time. Other cases cover zero or negative
 * reports, a zero total, a base count, an orphaned child and an expired observer.
 */
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Progress.h"

namespace {

// Records what the root tells its observer, and whether two calls ever overlapped.
class RecordingObs : public ProgressObs {
public:
    // m_inside is set on entry and cleared on exit. If exchange returns true, another thread was
    // still inside, so two reports overlapped.
    void OnProgress(long long done, long long total) override
    {
        if (m_inside.exchange(true)) {
            overlapped = true;
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            progress.emplace_back(done, total);
        }
        m_inside = false;
    }
    void OnPercent(int percent) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        percents.push_back(percent);
    }

    std::vector<std::pair<long long, long long>> progress;
    std::vector<int> percents;
    // Public so the test can read it after the threads have joined.
    std::atomic<bool> overlapped{false};

private:
    std::mutex m_lock;
    std::atomic<bool> m_inside{false};
};

using Counts = std::vector<std::pair<long long, long long>>;

} // namespace

TEST(Progress, AddChildGrowsTheParentsTotal)
{
    // Root starts with done and total both 7. Each child adds its total, so the root total is 7 +
    // 100 + 50 = 157 while done stays 7.
    auto root = std::make_shared<Progress>(7, 7);
    auto a = root->AddChild(100);
    auto b = root->AddChild(50);
    EXPECT_EQ(root->Total(), 157);
    EXPECT_EQ(root->Done(), 7);
    EXPECT_EQ(a->Total(), 100);
    EXPECT_EQ(a->Done(), 0);
    ASSERT_EQ(root->Children().size(), 2u);
    EXPECT_EQ(root->Children()[1], b);
}

TEST(Progress, AddChildOnANodeNotHeldBySharedPtrThrows)
{
    // A stack object not owned by a shared_ptr: the std::bad_weak_ptr it throws shows AddChild
    // needs shared ownership of the node.
    Progress loose(0, 0);
    EXPECT_THROW(loose.AddChild(10), std::bad_weak_ptr);
}

TEST(Progress, ChildClampsItsDoneAndPassesUpOnlyTheClampedChange)
{
    auto obs = std::make_shared<RecordingObs>();
    auto root = std::make_shared<Progress>(0, 0);
    auto child = root->AddChild(100);
    // This child only raises the root total to 1100, so the percents come out rounded down: 50 of
    // 1100 is 4 and 100 of 1100 is 9.
    root->AddChild(1000);
    root->SetObserver(obs);

    std::vector<long long> rootDone;
    for (long long v : {50, 120, 120}) {
        child->SetValue(v);
        rootDone.push_back(root->Done());
    }
    EXPECT_EQ(child->Done(), 100);
    // 50, then 50 more up to the child's total, then nothing: the over-report stays in the child.
    EXPECT_EQ(rootDone, (std::vector<long long>{50, 100, 100}));
    // The third SetValue(120) adds nothing after the clamp, yet it still yields a report with the
    // unchanged sum.
    EXPECT_EQ(obs->progress, (Counts{{50, 1100}, {100, 1100}, {100, 1100}}));
    EXPECT_EQ(obs->percents, (std::vector<int>{4, 9, 9}));
}

TEST(Progress, ZeroOrNegativeReportOfAChildChangesNothing)
{
    auto obs = std::make_shared<RecordingObs>();
    auto root = std::make_shared<Progress>(0, 0);
    auto child = root->AddChild(100);
    root->SetObserver(obs);
    child->SetValue(40);
    // Values of 0 or below are ignored outright: done stays 40 and no report follows. A repeated
    // over-report, by contrast, is still told.
    child->SetValue(0);
    child->SetValue(-5);
    EXPECT_EQ(child->Done(), 40);
    EXPECT_EQ(root->Done(), 40);
    EXPECT_EQ(obs->progress.size(), 1u);
}

TEST(Progress, RootWithZeroTotalReportsZeroPercent)
{
    auto obs = std::make_shared<RecordingObs>();
    auto root = std::make_shared<Progress>(0, 0);
    // A child with total 0 clamps 10 and 25 to 0. With a root total of 0 the root reports 0 of 0
    // and 0 percent.
    auto child = root->AddChild(0);
    root->SetObserver(obs);
    child->SetValue(10);
    child->SetValue(25);
    EXPECT_EQ(obs->percents, (std::vector<int>{0, 0}));
    EXPECT_EQ(obs->progress, (Counts{{0, 0}, {0, 0}}));
}

TEST(Progress, RootThatReachesItsTotalReportsOneHundredPercent)
{
    auto obs = std::make_shared<RecordingObs>();
    auto root = std::make_shared<Progress>(0, 0);
    auto a = root->AddChild(60);
    auto b = root->AddChild(40);
    root->SetObserver(obs);
    a->SetValue(60);
    // 39 of b's 40 on top of a's 60 gives 99 of 100, so 99 percent; only reaching the exact total
    // gives 100.
    b->SetValue(39);
    b->SetValue(40);
    EXPECT_EQ(obs->percents, (std::vector<int>{60, 99, 100}));
    EXPECT_EQ(obs->progress, (Counts{{60, 100}, {99, 100}, {100, 100}}));
}

TEST(Progress, BaseCountOfTheRootIsPartOfEveryReport)
{
    auto obs = std::make_shared<RecordingObs>();
    // Root starts at 500 done of 500. The child adds 500 to the total, so its 250 becomes 750 of
    // 1000, which is 75 percent.
    auto root = std::make_shared<Progress>(500, 500);
    auto child = root->AddChild(500);
    root->SetObserver(obs);
    child->SetValue(250);
    EXPECT_EQ(obs->progress, (Counts{{750, 1000}}));
    EXPECT_EQ(obs->percents, (std::vector<int>{75}));
}

TEST(Progress, NodeWithChildrenOrWithoutParentOnlyStores)
{
    auto obs = std::make_shared<RecordingObs>();
    auto root = std::make_shared<Progress>(0, 0);
    auto child = root->AddChild(100);
    root->SetObserver(obs);
    // The root's own report is stored and told, never passed anywhere.
    root->SetValue(30);
    EXPECT_EQ(root->Done(), 30);
    EXPECT_EQ(obs->progress, (Counts{{30, 100}}));

    // A child whose parent is gone stores its value and tells nobody.
    std::shared_ptr<Progress> orphan;
    {
        auto gone = std::make_shared<Progress>(0, 0);
        orphan = gone->AddChild(100);
    }
    orphan->SetValue(30);
    EXPECT_EQ(orphan->Done(), 30);
}

TEST(Progress, DestroyedObserverIsSkipped)
{
    auto root = std::make_shared<Progress>(0, 0);
    auto child = root->AddChild(100);
    {
        auto obs = std::make_shared<RecordingObs>();
        root->SetObserver(obs);
    }
    // The root's observer expired at the end of the block above; the child's 10 still reaches the
    // root's done count.
    child->SetValue(10);
    EXPECT_EQ(root->Done(), 10);
}

TEST(Progress, ChildrenReportingAtOnceAreAddedOneAtATime)
{
    const int kChildren = 4;
    const long long kEach = 5000;
    auto obs = std::make_shared<RecordingObs>();
    auto root = std::make_shared<Progress>(0, 0);
    std::vector<std::shared_ptr<Progress>> children;
    for (int i = 0; i < kChildren; ++i) {
        children.push_back(root->AddChild(kEach));
    }
    root->SetObserver(obs);
    std::vector<std::thread> threads;
    for (auto& child : children) {
        // Each thread reports 1 to 5000 in steps of one, so every call passes exactly 1 up to the
        // root. Four threads give 20000 reports.
        threads.emplace_back([child, kEach] {
            for (long long v = 1; v <= kEach; ++v) {
                child->SetValue(v);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(root->Done(), kChildren * kEach);
    EXPECT_FALSE(obs->overlapped);
    // One report per SetValue call: none is lost or merged when threads report at once.
    ASSERT_EQ(obs->progress.size(), static_cast<size_t>(kChildren * kEach));
    EXPECT_EQ(obs->progress.back(), std::make_pair(kChildren * kEach, kChildren * kEach));
    // Under the root's lock every report sees a larger sum than the one before.
    for (size_t i = 1; i < obs->progress.size(); ++i) {
        ASSERT_EQ(obs->progress[i].first, obs->progress[i - 1].first + 1);
    }
}
