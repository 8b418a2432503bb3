#include "InstallState.h"
#include "MainWindowProbe.h"
#include "PackageDownload.h"
#include "PackageVerify.h"
#include "main/MainWindowRequests.h"
#include "support/MainWindowFixture.h"

#include <WinTaskbar.h>

#include <functional>
#include <memory>
#include <thread>

using namespace DuiLib;

namespace {

class MainWindowWorkerRequestsTest : public CMainWindowTest {
protected:
    // Runs work on a thread of its own, as a lifecycle worker does, and waits for it.
    static void OnWorker(const std::function<void()>& work) { std::thread(work).join(); }
};

// Notes its own end.
struct CNoted {
    explicit CNoted(bool* gone) : m_gone(gone) {}
    ~CNoted() { *m_gone = true; }
    bool* m_gone;
};

} // namespace

TEST_F(MainWindowWorkerRequestsTest, TaskbarCallsOfAWorkerHappenOnTheUiThreadAfterItsEarlierPosts)
{
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    ASSERT_NE(nullptr, w->m_taskbarList);
    OnWorker([&] {
        PostMessageW(main, WM_GAME_DOWNLOAD_PROGRESS, 60, 0);
        w->SetTaskbarProgressValue(100);
    });
    // Nothing has reached the taskbar while the UI thread has not run.
    EXPECT_FALSE(Win32TaskbarProgress(main, nullptr, nullptr, nullptr));
    m_driver->PumpUntilIdle();
    TBPFLAG state = TBPF_NOPROGRESS;
    ULONGLONG completed = 0, total = 0;
    ASSERT_TRUE(Win32TaskbarProgress(main, &state, &completed, &total));
    EXPECT_EQ(TBPF_NORMAL, state);
    EXPECT_EQ(100u, completed); // the worker's last call wins, as it came last
    EXPECT_EQ(100u, total);
    EXPECT_EQ(L"Label name=\"label_perent\" text=\"60%\"", ControlLine(*m_driver, main, L"label_perent"));

    OnWorker([&] {
        w->SetTaskbarProgressState(TBPF_ERROR);
        PostMessageW(main, WM_GAME_DOWNLOAD_PROGRESS, 70, 0);
        w->SetTaskbarProgressState(TBPF_NOPROGRESS);
    });
    m_driver->PumpUntilIdle();
    ASSERT_TRUE(Win32TaskbarProgress(main, &state, &completed, &total));
    EXPECT_EQ(TBPF_NOPROGRESS, state);
    EXPECT_EQ(0u, completed);
}

TEST_F(MainWindowWorkerRequestsTest, TimerRequestsOfAWorkerAreCarriedOutByTheUiThread)
{
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    w->m_checkingText = L"Checking";
    OnWorker([&] { w->ArmTimer(TIMER_CHECKING_DOTS, kCheckingDotsPeriodMs); });
    m_driver->PumpUntilIdle();
    m_driver->Advance(300);
    EXPECT_EQ(L"Label name=\"label_compremd5\" text=\"Checking...\"", ControlLine(*m_driver, main, L"label_compremd5"));
    OnWorker([&] { w->DisarmTimer(TIMER_CHECKING_DOTS); });
    m_driver->PumpUntilIdle();
    m_driver->Advance(900);
    EXPECT_EQ(L"Label name=\"label_compremd5\" text=\"Checking...\"", ControlLine(*m_driver, main, L"label_compremd5"));
}

TEST_F(MainWindowWorkerRequestsTest, WithoutTheTaskbarObjectWorkerCallsPostNothing)
{
    Win32SetTaskbarAvailable(false);
    HWND main = Open();
    CCustomMessageLog log(Window()->GetPaintManager());
    OnWorker([&] {
        Window()->SetTaskbarProgressValue(50);
        Window()->SetTaskbarProgressState(TBPF_ERROR);
    });
    m_driver->PumpUntilIdle();
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(Win32TaskbarProgress(main, nullptr, nullptr, nullptr));
}

TEST_F(MainWindowWorkerRequestsTest, PostedObjectGoesToTheHandlerOrIsFreedWhenThePostFails)
{
    HWND main = Open();
    ASSERT_TRUE(PostOwnedObject(main, WM_REPAIR_SIZE_TEXT, std::make_unique<std::wstring>(L"12.00MB")));
    m_driver->PumpUntilIdle();
    EXPECT_EQ(L"Label name=\"label_repair_size\" text=\"12.00MB\"", ControlLine(*m_driver, main, L"label_repair_size"));

    bool gone = false;
    m_driver->PostAndPump(main, WM_CLOSE);
    ASSERT_FALSE(IsWindow(main));
    EXPECT_FALSE(PostOwnedObject(main, WM_REPAIR_SIZE_TEXT, std::make_unique<CNoted>(&gone)));
    EXPECT_TRUE(gone);
}

TEST_F(MainWindowWorkerRequestsTest, ObjectsStillQueuedWhenTheWindowGoesAreFreed)
{
    HWND main = Open();
    // The close comes first; the workers' results posted behind it never reach a handler.
    ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostOwnedObject(main, WM_REPAIR_SIZE_TEXT, std::make_unique<std::wstring>(L"1.00/2.00Mb")));
    ASSERT_TRUE(PostOwnedObject(main, WM_VERSION_CHECK_DONE, std::make_unique<VersionCheckResult>()));
    ASSERT_TRUE(PostOwnedObject(main, WM_GAME_DATA_DONE, std::make_unique<GameDataResult>()));
    ASSERT_TRUE(PostOwnedObject(main, WM_LOCAL_HASH_DONE, std::make_unique<LocalHashResult>()));
    ASSERT_TRUE(PostOwnedObject(main, WM_PACKAGE_DOWNLOAD_DONE, std::make_unique<PackageDownloadResult>()));
    ASSERT_TRUE(PostOwnedObject(main, WM_PACKAGE_HASH_DONE, std::make_unique<PackageHashResult>()));
    // Only what comes before the objects is handled here: up to and including the close.
    MSG msg;
    while (PeekMessageW(&msg, main, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
        if (msg.message == WM_CLOSE) break;
    }
    ASSERT_FALSE(IsWindow(main));
    // The window's end took them out of the queue and freed what they carried (a leak
    // check of the sanitizer build sees any that stayed).
    int left = 0;
    while (PeekMessageW(&msg, main, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_REPAIR_SIZE_TEXT ||
            (msg.message >= WM_VERSION_CHECK_DONE && msg.message <= WM_PACKAGE_HASH_DONE))
            ++left;
    }
    EXPECT_EQ(0, left);
}
