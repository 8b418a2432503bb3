/*
 * Checks the Win32 message loop behaviour the UI code relies on, using one plain window per test
 * whose procedure records user and timer messages together with the thread that handled them.
 * Worker threads post, send, arm and kill timers, or destroy the window while the test thread runs
 * GetMessageW and DispatchMessageW or lets CUITestDriver advance virtual time. The tests then read
 * the recording through Of. g_seen points at the fixture's vector only between SetUp and TearDown.
 */
#include "CUITestDriver.h"
#include "UiClock.h"
#include "UiHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

// kWork items carry the poster in wParam and a sequence number in lParam. kDone tells the loop to
// stop.
const UINT kWork = WM_USER + 1;
const UINT kDone = WM_USER + 2;

// What a plain window procedure saw, with the thread it ran on.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
    DWORD time;
};

// RecordingProc is a plain function, so it reaches the fixture's vector only through this pointer;
// while it is null, nothing is recorded.
std::vector<Seen>* g_seen = nullptr;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only WM_USER and above and WM_TIMER are kept, so the creation and system messages below
    // WM_USER never enter the recording.
    if (g_seen != nullptr && (message >= WM_USER || message == WM_TIMER)) {
        g_seen->push_back(Seen{message, wParam, lParam, std::this_thread::get_id(), 0});
        // The reply is twice wParam, so the send test can check that 21 comes back as 42.
        if (message == WM_USER + 3) return static_cast<LRESULT>(wParam * 2);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class UiMessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen = &seen;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = L"UiMessageLoopTest";
        // The return value is ignored. A second registration of the same class in this process
        // fails, but the class registered the first time remains.
        RegisterClassExW(&wc);
        hwnd = CreateWindowExW(0, L"UiMessageLoopTest", L"loop", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
    }
    void TearDown() override { g_seen = nullptr; }

    // Returns copies of the recorded messages with this id, in the order they were handled.
    std::vector<Seen> Of(UINT message) const
    {
        std::vector<Seen> out;
        for (const Seen& s : seen) {
            if (s.message == message) out.push_back(s);
        }
        return out;
    }

    CUITestDriver driver;
    std::vector<Seen> seen;
    HWND hwnd = nullptr;
};

TEST_F(UiMessageLoopTest, PostsFromFourThreadsArriveOnceEachInPosterOrder)
{
    // 4 threads x 250 posts = 1000 kWork messages expected.
    const int kThreads = 4, kPerThread = 250;
    std::atomic<int> ready{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            // This is a start barrier: each poster spins until all four have started, so their
            // posts overlap in time.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            // A failed ASSERT here returns only from the lambda, not from the test.
            for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(PostMessageW(hwnd, kWork, t, i));
        });
    }
    // kDone is posted only after every poster has been joined, so it is queued behind all 1000
    // work posts and the loop can stop on it without losing any.
    std::thread closer([&] {
        for (auto& poster : posters) poster.join();
        PostMessageW(hwnd, kDone, 0, 0);
    });
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
        if (msg.message == kDone) break;
    }
    closer.join();

    std::vector<Seen> work = Of(kWork);
    ASSERT_EQ(work.size(), static_cast<size_t>(kThreads * kPerThread));
    // next[t] is the sequence number expected next from poster t, and operator[] inserts 0 for a
    // poster not yet seen. For example, poster 2 must arrive as 0, 1, 2 and so on, and after its
    // last message next[2] is 250.
    std::map<WPARAM, LPARAM> next;
    for (const Seen& s : work) {
        EXPECT_EQ(s.thread, std::this_thread::get_id());
        EXPECT_EQ(s.lParam, next[s.wParam]) << "poster " << s.wParam << " out of order";
        next[s.wParam] = s.lParam + 1;
    }
    // With exactly 1000 messages and each poster ending at 250, none was lost, duplicated or
    // reordered within a poster.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPerThread);
}

TEST_F(UiMessageLoopTest, SendFromWorkerRunsOnWindowThreadAndReturnsItsResult)
{
    std::atomic<LRESULT> result{0};
    // SendMessageW to a window of another thread blocks the worker until the window's thread has
    // handled the message.
    std::thread worker([&] { result = SendMessageW(hwnd, WM_USER + 3, 21, 0); });
    // The worker waits until this thread takes the call out of its queue.
    while (Of(WM_USER + 3).empty()) WaitMessage();
    worker.join();
    EXPECT_EQ(result, 42);
    ASSERT_EQ(Of(WM_USER + 3).size(), 1u);
    EXPECT_EQ(Of(WM_USER + 3)[0].thread, std::this_thread::get_id());
}

TEST_F(UiMessageLoopTest, TimerArmedFromWorkerFiresOnUiThreadAtVirtualTime)
{
    // UiNowMs reads the virtual clock that driver.Advance moves.
    uint64_t armedAt = UiNowMs();
    // The join makes sure the timer is armed before any time passes.
    std::thread([&] { EXPECT_NE(SetTimer(hwnd, 7, 500, nullptr), 0u); }).join();
    // 499 ms is one short of the 500 ms period.
    driver.Advance(499);
    EXPECT_TRUE(Of(WM_TIMER).empty());
    driver.Advance(1);
    ASSERT_EQ(Of(WM_TIMER).size(), 1u);
    EXPECT_EQ(Of(WM_TIMER)[0].wParam, 7u);
    EXPECT_EQ(Of(WM_TIMER)[0].thread, std::this_thread::get_id());
    EXPECT_EQ(UiNowMs(), armedAt + 500);
    // Running from 500 to 1500 ms adds fires at 1000 and 1500, giving 3 in all.
    driver.Advance(1000);
    EXPECT_EQ(Of(WM_TIMER).size(), 3u);
}

TEST_F(UiMessageLoopTest, KillTimerFromWorkerStopsItAndShortTimersRunAtTheMinimum)
{
    SetTimer(hwnd, 1, 100, nullptr);
    // A 1 ms period is raised to a minimum. Nothing fires by 9 ms and timer 2 fires at 10 ms,
    // before timer 1's first fire at 100 ms.
    SetTimer(hwnd, 2, 1, nullptr);
    driver.Advance(9);
    EXPECT_TRUE(Of(WM_TIMER).empty());
    driver.Advance(1);
    ASSERT_EQ(Of(WM_TIMER).size(), 1u);
    EXPECT_EQ(Of(WM_TIMER)[0].wParam, 2u);
    std::thread([&] {
        EXPECT_TRUE(KillTimer(hwnd, 1));
        EXPECT_TRUE(KillTimer(hwnd, 2));
        // The second kill of the same id finds no timer and returns FALSE.
        EXPECT_FALSE(KillTimer(hwnd, 2));
    }).join();
    driver.Advance(1000);
    // Only the single fire at 10 ms remains, so both kills took effect from the worker.
    EXPECT_EQ(Of(WM_TIMER).size(), 1u);
}

TEST_F(UiMessageLoopTest, DestroyedWindowTakesNoMoreMessagesAndDropsQueuedOnes)
{
    ASSERT_TRUE(PostMessageW(hwnd, kWork, 1, 1));
    SetTimer(hwnd, 3, 10, nullptr);
    // Destroying the window must discard the kWork already queued and timer 3.
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageW(hwnd, kWork, 2, 2));
    EXPECT_FALSE(SetTimer(hwnd, 4, 10, nullptr));
    // 100 ms is more than timer 3's 10 ms period, so the timer would have fired had it survived.
    driver.Advance(100);
    EXPECT_TRUE(Of(kWork).empty());
    EXPECT_TRUE(Of(WM_TIMER).empty());
}

TEST_F(UiMessageLoopTest, QuitEndsGetMessageAfterMessagesPostedBefore)
{
    PostMessageW(hwnd, kWork, 0, 0);
    // Quit is posted between two work messages. Two dispatches are expected, so WM_QUIT ends the
    // loop only after both kWork messages, including the later one.
    PostQuitMessage(5);
    PostMessageW(hwnd, kWork, 1, 0);
    MSG msg{};
    int loops = 0;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
        ++loops;
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    // WM_QUIT carries PostQuitMessage's exit code in wParam.
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(loops, 2);
}

TEST_F(UiMessageLoopTest, APostWhileTheIdleHookRunsEndsTheWait)
{
    // The test driver answers a modal dialog from the idle hook; a worker's post that comes
    // while the hook looks at the dialog must still be taken, not waited for.
    bool posted = false;
    // On its first run the hook posts from a worker and joins it, so the post lands while the hook
    // is still running.
    UiSetIdleHook([&] {
        if (!posted) {
            posted = true;
            std::thread worker([&] { PostMessageW(hwnd, kWork, 7, 0); });
            worker.join();
        }
        return false;
    });
    std::atomic<bool> taken{false}, rescued{false};
    // The watchdog waits up to 200 x 50 ms = 10 s. If GetMessageW still has not returned, it wakes
    // the loop with kDone and marks the test rescued instead of letting it hang.
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !taken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (taken) return;
        rescued = true;
        PostMessageW(hwnd, kDone, 0, 0);
    });
    MSG msg{};
    // The message taken must be the worker's kWork with wParam 7, not the watchdog's kDone.
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    taken = true;
    watchdog.join();
    // The hook is cleared here so later tests run without it.
    UiSetIdleHook(nullptr);
    EXPECT_EQ(kWork, msg.message);
    EXPECT_EQ(7u, msg.wParam);
    EXPECT_FALSE(rescued) << "the post was only seen after a later one woke the loop";
}

TEST_F(UiMessageLoopTest, OnlyTheOwningThreadDestroysAWindow)
{
    BOOL destroyed = TRUE;
    // The call comes from a thread that does not own the window, so it must fail and leave the
    // window alive.
    std::thread([&] { destroyed = DestroyWindow(hwnd); }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(IsWindow(hwnd));
}

} // namespace
