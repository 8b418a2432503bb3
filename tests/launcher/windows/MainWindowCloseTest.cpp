/*
 * Checks how the main window handles a close request while modal children run, and what its
 * WM_CLOSE handling stops. CStandInDialog is a minimal popup that appends to a shared Journal on
 * each close request and on its end, and can refuse requests. The tests run it through
 * RunModalChild while AnswerWithMainClose posts WM_CLOSE to the main window from inside the
 * child's modal loop. They then compare the journal order and check that the main window lasts
 * until messages are pumped. Other tests attach an unpack worker thread to check that the close
 * sets the stop flags and waits for that worker, but only for m_unpackStopWaitMs.
 */
#include "CMultiDownloader.h"
#include "CNetTryHelp.h"
#include "support/MainWindowFixture.h"
#include "TaskQueue.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace DuiLib;

namespace {

using Journal = std::vector<std::string>;

// A modal child of the main window standing in for a dialog: it notes each close
// request with whether the main window still existed then, and its own end. It may
// refuse close requests, and its button may open a nested child.
class CStandInDialog : public WindowImplBase {
public:
    // The journal is held by reference and must outlive the dialog, which the tests ensure by
    // keeping both in the same scope.
    CStandInDialog(Journal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}

    HWND Open(HWND owner)
    {
        // Remembered so each close entry can record whether the main window still existed when the
        // request came.
        m_owner = owner;
        return Create(owner, L"stand-in", WS_POPUP | WS_VISIBLE, 0);
    }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uMsg == WM_CLOSE) {
            // The entry is written before any refusal, so refused requests appear in the journal
            // too.
            m_journal.push_back(m_name + " asked to close, main " + (IsWindow(m_owner) ? "open" : "gone"));
            // Each refused request uses up one count and returns without reaching the base
            // handler, so the window stays open.
            if (refuse > 0) {
                --refuse;
                return 0;
            }
        }
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
    void OnFinalMessage(HWND hWnd) override
    {
        WindowImplBase::OnFinalMessage(hWnd);
        // Appended after the base's final-message handling, so "gone" is always the last entry
        // this dialog writes.
        m_journal.push_back(m_name + " gone");
    }
    void OnClick(TNotifyUI& msg) override
    {
        // Only the nested button triggers onNested; clicks on anything else are ignored.
        if (msg.pSender->GetName() == L"btnNested" && onNested) onNested();
    }

    int refuse = 0;
    std::function<void()> onNested;

protected:
    CDuiString GetSkinFile() override
    {
        return LR"(<Window size="200,100"><VerticalLayout><Button name="btnNested" text="n"/></VerticalLayout></Window>)";
    }
    LPCTSTR GetWindowClassName() const override { return L"CStandInDialog"; }

private:
    Journal& m_journal;
    std::string m_name;
    HWND m_owner = nullptr;
};

class MainWindowCloseTest : public CMainWindowTest {
protected:
    // The tray's exit: a close request while the modal child runs.
    void AnswerWithMainClose(HWND main)
    {
        m_driver->AnswerNextModal([main](HWND) {
            // Posted rather than sent, so the close reaches the main window through the child's
            // running modal loop, as a tray exit would.
            PostMessageW(main, WM_CLOSE, 0, 0);
            return true;
        });
    }
    Journal m_journal;
};

} // namespace

TEST_F(MainWindowCloseTest, WithoutOpenChildTheWindowGoesAndTheLoopEnds)
{
    HWND main = Open();
    ASSERT_NE(nullptr, main);
    m_driver->PostAndPump(main, WM_CLOSE);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(m_driver->QuitReceived());
    // A plain close ends the loop with quit code 0.
    EXPECT_EQ(0, m_driver->QuitCode());
}

TEST_F(MainWindowCloseTest, EachModalChildIsAskedToCloseAndItsEndClosesTheMainWindow)
{
    struct Row {
        const char* child;
        // A pointer to member selects the handle field that RunModalChild must clear once the
        // child has ended.
        HWND CGameLauncherWnd::*field; // null: a modal child without a handle of its own
    } rows[] = {
        {"settings dialog", &CGameLauncherWnd::m_settingWndHandle},
        {"launcher update dialog", &CGameLauncherWnd::m_launcherUpdateWndHandle},
        {"error pop-up", &CGameLauncherWnd::m_errorWndHandle},
        {"reservation dialog, update prompt or message box", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.child);
        m_journal.clear();
        HWND main = Open();
        CStandInDialog child(m_journal, "child");
        child.Open(main);
        AnswerWithMainClose(main);
        HWND* field = row.field != nullptr ? &(Window()->*row.field) : nullptr;
        bool closing = false;
        // The close arrives while this call runs; closing reports that it came, and the child is
        // asked to close first.
        Window()->RunModalChild(child, field, &closing);
        EXPECT_TRUE(closing);
        if (field != nullptr) {
            EXPECT_EQ(nullptr, *field);
        }
        EXPECT_EQ((Journal{"child asked to close, main open", "child gone"}), m_journal);
        EXPECT_TRUE(IsWindow(main)); // until the child's end brings the close back
        m_driver->PumpUntilIdle();
        EXPECT_FALSE(IsWindow(main));
        EXPECT_TRUE(m_driver->QuitReceived());
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        Reset();
    }
}

// Answers are consumed in queue order: the settings loop clicks btnNested, and the nested box's
// loop then receives the main window's close.
TEST_F(MainWindowCloseTest, NestedModalChildrenCloseInnermostFirstAndTheMainWindowLast)
{
    HWND main = Open();
    CStandInDialog settings(m_journal, "settings");
    CStandInDialog box(m_journal, "restart question");
    settings.Open(main);
    bool boxClosing = false;
    settings.onNested = [&] {
        box.Open(settings.GetHWND());
        Window()->RunModalChild(box, nullptr, &boxClosing);
    };
    m_driver->AnswerNextModalWithClick(L"btnNested");
    AnswerWithMainClose(main);
    bool closing = false;
    Window()->RunModalChild(settings, &Window()->m_settingWndHandle, &closing);
    EXPECT_TRUE(boxClosing);
    EXPECT_TRUE(closing);
    EXPECT_EQ((Journal{"restart question asked to close, main open", "restart question gone",
                       "settings asked to close, main open", "settings gone"}),
              m_journal);
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(m_driver->QuitReceived());
}

TEST_F(MainWindowCloseTest, ModalLoopOutsideTheContractStillHoldsTheCloseUntilItEnds)
{
    HWND main = Open();
    CStandInDialog child(m_journal, "child");
    child.Open(main);
    AnswerWithMainClose(main);
    // ShowModal bypasses RunModalChild; the close is then held until the retry interval passes,
    // not until the next pump.
    child.ShowModal();
    EXPECT_EQ((Journal{"child asked to close, main open", "child gone"}), m_journal);
    m_driver->PumpUntilIdle();
    EXPECT_TRUE(IsWindow(main));
    m_driver->Advance(CGameLauncherWnd::kCloseRetryMs);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(m_driver->QuitReceived());
}

TEST_F(MainWindowCloseTest, ChildThatRefusesKeepsTheMainWindowUntilItEnds)
{
    HWND main = Open();
    CStandInDialog child(m_journal, "child");
    child.refuse = 1;
    child.Open(main);
    AnswerWithMainClose(main);
    bool mainOpenAfterRefusal = false;
    // This second answer runs after the refusal, records that the main window survived it, and
    // posts the dialog's own close.
    m_driver->AnswerNextModal([&](HWND dialog) {
        mainOpenAfterRefusal = IsWindow(main) != FALSE;
        PostMessageW(dialog, WM_CLOSE, 0, 0); // the user closes it later
        return true;
    });
    bool closing = false;
    Window()->RunModalChild(child, &Window()->m_errorWndHandle, &closing);
    EXPECT_TRUE(mainOpenAfterRefusal);
    // Two close requests, the refused one and the later one, then the end.
    EXPECT_EQ((Journal{"child asked to close, main open", "child asked to close, main open", "child gone"}), m_journal);
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(MainWindowCloseTest, CloseSetsEveryStopFlagAndWaitsForTheUnpackCancel)
{
    HWND main = Open();
    CGameLauncherWnd* window = Window();
    window->m_repairDownloader = std::make_shared<CMultiDownloader>();
    window->m_repairDownloader->queue = std::make_shared<TaskQueue>();
    std::atomic<bool> sawCancel{false};
    // Passed to the worker by pointer; it lives on the test's stack, and the close waits for the
    // worker before the test goes on.
    struct CUnpack {
        CGameLauncherWnd* window;
        std::atomic<bool>* sawCancel;
    } unpack{window, &sawCancel};
    window->m_unpackThread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            auto* job = static_cast<CUnpack*>(parameter);
            while (job->window->m_unpackCancel != 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the callback's last report
            *job->sawCancel = true;
            return 0;
        },
        &unpack, 0, nullptr);
    ASSERT_NE(nullptr, window->m_unpackThread);

    m_driver->PostAndPump(main, WM_CLOSE);
    // True only if the close waited for the worker's end before the window was destroyed.
    EXPECT_TRUE(sawCancel); // before the window went
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(nullptr, window->m_unpackThread);
    EXPECT_TRUE(CNetTryHelp::GetInstance()->m_stop);
    EXPECT_EQ(1, window->m_downloadPaused);
    EXPECT_TRUE(window->m_md5.IsStopped());
    EXPECT_EQ(nullptr, window->m_repairDownloader->queue);
    EXPECT_TRUE(window->m_closeRequested);
}

TEST_F(MainWindowCloseTest, UnpackWorkerThatIgnoresItsCancelHoldsTheCloseOnlyForTheBound)
{
    HWND main = Open();
    CGameLauncherWnd* window = Window();
    // Bounds the close's wait for the unpack worker to 300 ms.
    window->m_unpackStopWaitMs = 300;
    std::atomic<bool> release{false};
    window->m_unpackThread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            while (!*static_cast<std::atomic<bool>*>(parameter))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 0;
        },
        &release, 0, nullptr);
    const HANDLE worker = window->m_unpackThread;
    const auto before = std::chrono::steady_clock::now();
    m_driver->PostAndPump(main, WM_CLOSE);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_FALSE(IsWindow(main));
    // At least the bound, yet well short of an unbounded wait.
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
    EXPECT_EQ(worker, window->m_unpackThread); // kept: the worker still runs
    release = true;
    // Releases the worker and waits for it, so it does not run on after the test's release flag is
    // gone.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(worker, 5000));
}

TEST_F(MainWindowCloseTest, EnterEscapeAndTheCaptionsDoubleClickLeaveTheWindowAsItIs)
{
    HWND main = Open();
    m_driver->PressKey(main, VK_ESCAPE);
    m_driver->PressKey(main, VK_RETURN);
    // A wParam of 2 is HTCAPTION, the hit-test value for a double click on the caption.
    m_driver->PostAndPump(main, WM_NCLBUTTONDBLCLK, 2, 0);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_FALSE(IsZoomed(main));
    EXPECT_FALSE(m_driver->QuitReceived());
    EXPECT_FALSE(Window()->m_closeRequested);
}
