/*
 * Tests the launcher self-update dialog from WM_LAUNCHER_UPDATE_FOUND through the installer
 * download, its md5 check and the installer start. The fixture serves a 524293-byte installer on
 * loopback at a main and a backup url and points the launcher's temp folder at kTemp. It records
 * each program start through Win32SetProgramRecorder, answering with m_startResult. ConfirmThen
 * clicks Update on the dialog's first idle pass and then polls a test's predicate on each later
 * pass. Tests advance the driver clock by kRunInstallerPeriodMs to fire the installer timer, then
 * check the starts, files, requests per url, events and whether the main window remains.
 */
#include "CWorkerRegistry.h"
#include "LauncherEvents.h"
#include "LifecycleMessages.h"
#include "LifecycleTestKit.h"
#include "MainWindowProbe.h"
#include "dialogs/CLauncherUpdateWnd.h"

#include <WinShellExecute.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <mutex>
#include <vector>

using namespace DuiLib;

using lifecycletest::GetCount;
using lifecycletest::Https;
using lifecycletest::kBackupHost;
using lifecycletest::kFilesHost;
using testsupport::TestHttpReply;

namespace {

const wchar_t kTemp[] = L"C:\\Users\\me\\Temp\\";
const char kMainPath[] = "/launcher/LauncherSetup.exe";
const char kBackupPath[] = "/backup/launcher/LauncherSetup.exe";
const wchar_t kInstaller[] = L"C:\\Users\\me\\Temp\\LauncherSetup.exe";
// Expected lines of the progress label once the installer is ready to run and once its md5 fails.
const wchar_t kInstalling[] = L"Label name=\"ibprogress\" text=\"Installing the launcher update...\"";
const wchar_t kMismatch[] = L"Label name=\"ibprogress\" text=\"Corrupted file detected, please download it again\"";

// The main window with a version answer that offers launcher 1.9.0, the installer served
// on loopback and the shell's program starts recorded (answered with a start).
class LauncherUpdateWndTest : public CMainWindowTest {
protected:
    LauncherUpdateWndTest() : m_content(lifecycletest::PackageBytes(512 * 1024 + 5)) {}

    void SetUp() override
    {
        CMainWindowTest::SetUp();
        m_box.MakeDir(kTemp);
        // Starts are stored under m_lock, and Starts() copies them under the same lock, so reading
        // them never races the recorder.
        Win32SetProgramRecorder([this](const Win32ProgramStart& start) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_starts.push_back(start);
            // 42 is above 32, which ShellExecute-style results treat as success; a test may set an
            // error code instead.
            return m_startResult;
        });
    }
    void TearDown() override
    {
        CMainWindowTest::TearDown();
        // Removing the recorder after the base teardown lets later tests start real programs.
        Win32SetProgramRecorder(nullptr);
        m_services.reset();
    }

    // md5 selects a matching or a failing installer; the two urls are listed main first, then
    // backup.
    HWND OpenWithOffer(const std::string& md5)
    {
        HWND main = Open();
        CGameLauncherWnd* w = Window();
        w->m_launcherTempFolder = kTemp;
        w->m_gameInfo.launcher_version = "1.9.0";
        w->m_gameInfo.launcher_md5 = md5;
        w->m_gameInfo.launcher_url = {Https(kFilesHost, kMainPath), Https(kBackupHost, kBackupPath)};
        return main;
    }
    // Upper-case hex md5 of the served bytes: the value that passes the check.
    std::string Md5() const { return lifecycletest::OwnMd5HexUpper(m_content); }

    // Answers the dialog: confirms it, then calls until(dialog) whenever the dialog has
    // nothing left to do, until it returns true.
    void ConfirmThen(std::function<bool(HWND)> until)
    {
        // The flag lives in a shared_ptr because the answer is copied into the driver and called
        // many times; the first call records the offer snapshot, overlay and handle, clicks Update
        // and returns false so the polling continues.
        auto confirmed = std::make_shared<bool>(false);
        m_driver->AnswerNextModal([this, confirmed, until](HWND dialog) {
            if (!*confirmed) {
                *confirmed = true;
                m_offer = m_driver->Snapshot(dialog);
                m_overlayShown = Window()->m_pluginWnd != nullptr && Window()->m_pluginWnd->IsVisible();
                m_handleWhileOpen = Window()->m_launcherUpdateWndHandle == dialog;
                EXPECT_TRUE(m_driver->Click(dialog, L"btnUpdate")) << Narrow(m_driver->LastError());
                return false;
            }
            return until(dialog);
        });
    }
    std::vector<Win32ProgramStart> Starts()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_starts;
    }
    bool DownloadWorkerRuns() const
    {
        // True while a worker registered under the installer download's name still runs.
        const std::vector<std::string> running = CWorkerRegistry::Instance().Running();
        return std::find(running.begin(), running.end(), "launcher installer download") != running.end();
    }

    // Created at construction so a test can route paths before Open.
    std::unique_ptr<lifecycletest::CServiceServer> m_services = std::make_unique<lifecycletest::CServiceServer>();
    std::string m_content;
    std::mutex m_lock;
    std::vector<Win32ProgramStart> m_starts;
    int m_startResult = 42;
    std::wstring m_offer;
    bool m_overlayShown = false;
    bool m_handleWhileOpen = false;
};

} // namespace

TEST_F(LauncherUpdateWndTest, MatchingInstallerStartsAfterTimer21AndTheLauncherCloses)
{
    m_services->server.ServeContent(kMainPath, m_content);
    HWND main = OpenWithOffer(Md5());
    // 99 is never a real count, so reading 0 proves the value was taken before the timer.
    size_t startsBeforeTimer = 99;
    std::wstring cancelWhileInstalling;
    ConfirmThen([&](HWND dialog) {
        if (ControlLine(*m_driver, dialog, L"ibprogress") != kInstalling) return false;
        cancelWhileInstalling = ControlLine(*m_driver, dialog, L"btnCancel");
        // One millisecond short of the period no program has started; the final millisecond fires
        // the timer.
        m_driver->Advance(kRunInstallerPeriodMs - 1);
        startsBeforeTimer = Starts().size();
        m_driver->Advance(1);
        return true;
    });
    m_driver->PostAndPump(main, WM_LAUNCHER_UPDATE_FOUND);

    EXPECT_NE(std::wstring::npos, m_offer.find(L"text=\"Current Version: 1.7.3 Latest Version: 1.9.0\""));
    EXPECT_TRUE(m_overlayShown);
    EXPECT_TRUE(m_handleWhileOpen);
    EXPECT_EQ(0u, startsBeforeTimer);
    // While installing, the cancel button is hidden.
    EXPECT_NE(std::wstring::npos, cancelWhileInstalling.find(L"hidden"));
    const std::vector<Win32ProgramStart> starts = Starts();
    ASSERT_EQ(1u, starts.size());
    // The start has no owner window, the default verb, the installer path, the switch /S=update,
    // no working directory and SW_SHOWNORMAL.
    EXPECT_EQ(nullptr, starts[0].owner);
    EXPECT_EQ(L"", starts[0].verb);
    EXPECT_EQ(kInstaller, starts[0].file);
    EXPECT_EQ(L"/S=update", starts[0].parameters);
    EXPECT_EQ(L"", starts[0].directory);
    EXPECT_EQ(SW_SHOWNORMAL, starts[0].show);
    EXPECT_EQ(m_content, m_box.ReadFile(kInstaller));
    // The main url succeeded, so the backup was never asked.
    EXPECT_EQ(0u, GetCount(m_services->server, kBackupPath));
    // The handle the window keeps for the dialog is cleared once the dialog is gone.
    EXPECT_EQ(nullptr, Window()->m_launcherUpdateWndHandle);

    // After a started installer the main window closes and a quit message follows.
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(m_driver->QuitReceived());
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    ASSERT_TRUE(WaitForEvents(m_collector,
                              {"launcher_update.update_pop.show", "launcher_update.update_confirm.click",
                               "launcher_update.update_succeed.show", "launcher_update.run_now.click"},
                              20000));
    const std::optional<CEventPost> shown = FindEvent(EventPosts(m_collector), "launcher_update.update_pop.show");
    ASSERT_TRUE(shown.has_value());
    // The shown event carries the running version 1.7.3 and the offered 1.9.0.
    EXPECT_EQ("1.7.3", shown->extensions["launcher_version"].asString());
    EXPECT_EQ("1.9.0", shown->extensions["update_version"].asString());
    const std::optional<CEventPost> confirm =
        FindEvent(EventPosts(m_collector), "launcher_update.update_confirm.click");
    ASSERT_TRUE(confirm.has_value());
    // A confirmation by click reports auto_update as a boolean false.
    EXPECT_TRUE(confirm->extensions["auto_update"].isBool());
    EXPECT_FALSE(confirm->extensions["auto_update"].asBool());
}

TEST_F(LauncherUpdateWndTest, MismatchDeletesTheInstallerAfterTwoPassesAndShowsWhy)
{
    m_services->server.ServeContent(kMainPath, m_content);
    m_services->server.ServeContent(kBackupPath, m_content);
    // The md5 of other bytes, which the served installer never matches.
    HWND main = OpenWithOffer(lifecycletest::OwnMd5Hex("another installer"));
    bool fileLeft = true;
    std::wstring ended;
    ConfirmThen([&](HWND dialog) {
        // Until the download has ended the label is empty or shows the progress; any other
        // end (a loaded machine may miss the size query's connect limit) fails the test
        // instead of waiting for ever.
        const std::wstring line = ControlLine(*m_driver, dialog, L"ibprogress");
        if (line.find(L" text=") == std::wstring::npos || line.find(L"Download Progress") != std::wstring::npos)
            return false;
        ended = line;
        fileLeft = m_box.Exists(kInstaller);
        m_driver->Advance(1000);
        return m_driver->Click(dialog, L"btnCancel");
    });
    m_driver->PostAndPump(main, WM_LAUNCHER_UPDATE_FOUND);
    EXPECT_EQ(kMismatch, ended);
    EXPECT_FALSE(fileLeft);
    // Each of the two urls receives exactly two requests before the mismatch is shown.
    EXPECT_EQ(2u, GetCount(m_services->server, kMainPath));
    EXPECT_EQ(2u, GetCount(m_services->server, kBackupPath));
    EXPECT_TRUE(Starts().empty());
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(LauncherUpdateWndTest, CancelClosesTheLauncherBeforeAndDuringTheDownload)
{
    {
        SCOPED_TRACE("before the download");
        HWND main = OpenWithOffer(Md5());
        m_driver->AnswerNextModalWithClick(L"btnCancel");
        m_driver->PostAndPump(main, WM_LAUNCHER_UPDATE_FOUND);
        m_driver->PumpUntilIdle();
        EXPECT_FALSE(IsWindow(main));
        // Cancelling the offer sends no request at all.
        EXPECT_TRUE(m_services->server.Requests().empty());
        Reset();
    }
    SCOPED_TRACE("during the download");
    TestHttpReply stalled;
    stalled.body = m_content;
    // The reply stops after 16 KiB, so the download is still running when cancel is clicked.
    stalled.stallAfter = 16 * 1024;
    m_services->server.Script(kMainPath, {stalled});
    HWND main = OpenWithOffer(Md5());
    ConfirmThen([&](HWND dialog) {
        // Waits up to 20 s for the body request to arrive before cancelling.
        EXPECT_TRUE(m_services->server.WaitForRequests(1, 20000));
        return m_driver->Click(dialog, L"btnCancel");
    });
    m_driver->PostAndPump(main, WM_LAUNCHER_UPDATE_FOUND);
    // The dialog went only after its worker had stopped.
    EXPECT_FALSE(DownloadWorkerRuns());
    // A cancelled download does not fall back to the backup url.
    EXPECT_EQ(0u, GetCount(m_services->server, kBackupPath));
    EXPECT_TRUE(Starts().empty());
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(m_driver->QuitReceived());
}

TEST_F(LauncherUpdateWndTest, CancelDuringAStalledSizeQueryClosesWithinASecond)
{
    // The server takes the size query and never answers it.
    TestHttpReply silent;
    // A delay of -1 means the server never answers.
    silent.delayMs = -1;
    m_services->server.Script(kMainPath, {silent});
    HWND main = OpenWithOffer(Md5());
    std::chrono::steady_clock::time_point cancelled;
    // Nothing reaches the dialog's loop while the size query stalls: it is woken once the
    // query is under way.
    std::thread waker([this, main] {
        m_services->server.WaitForRequests(1, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PostMessageW(main, WM_NULL, 0, 0);
    });
    ConfirmThen([&](HWND dialog) {
        // Keeps polling until the size query for the main url has reached the server.
        if (m_services->server.Requests(kMainPath).empty()) return false;
        cancelled = std::chrono::steady_clock::now();
        return m_driver->Click(dialog, L"btnCancel");
    });
    m_driver->PostAndPump(main, WM_LAUNCHER_UPDATE_FOUND);
    waker.join();
    // Measures from the click until the dialog's loop has returned and the waker has joined.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    EXPECT_LE(seconds, 1.0);
    // The first request to the main url is the size query, sent as HEAD.
    EXPECT_EQ("HEAD", m_services->server.Requests(kMainPath).at(0).method);
    // Cancelled during the query: no other address was tried.
    EXPECT_EQ(0u, m_services->server.Requests(kBackupPath).size());
    EXPECT_FALSE(DownloadWorkerRuns());
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(LauncherUpdateWndTest, InstallerSwappedBeforeTheTimerIsNeitherStartedNorKept)
{
    m_services->server.ServeContent(kMainPath, m_content);
    HWND main = OpenWithOffer(Md5());
    std::wstring after;
    bool dialogOpen = false;
    ConfirmThen([&](HWND dialog) {
        if (ControlLine(*m_driver, dialog, L"ibprogress") != kInstalling) return false;
        // Overwriting the checked installer before the timer fires makes the timer's second md5
        // check fail.
        m_box.WriteFile(kInstaller, "another program");
        m_driver->Advance(kRunInstallerPeriodMs);
        after = ControlLine(*m_driver, dialog, L"ibprogress");
        dialogOpen = IsWindow(dialog) != FALSE;
        return m_driver->Click(dialog, L"btnCancel");
    });
    m_driver->PostAndPump(main, WM_LAUNCHER_UPDATE_FOUND);
    // The mismatch leaves the dialog open, starts nothing and deletes the swapped file.
    EXPECT_TRUE(dialogOpen);
    EXPECT_EQ(kMismatch, after);
    EXPECT_TRUE(Starts().empty());
    EXPECT_FALSE(m_box.Exists(kInstaller));
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(LauncherUpdateWndTest, FailedStartShowsTheShellResultAndTheLauncherStays)
{
    m_services->server.ServeContent(kMainPath, m_content);
    // SE_ERR_ACCESSDENIED is 5, which the label shows as the error code.
    m_startResult = SE_ERR_ACCESSDENIED;
    HWND main = OpenWithOffer(Md5());
    std::wstring after;
    ConfirmThen([&](HWND dialog) {
        if (ControlLine(*m_driver, dialog, L"ibprogress") != kInstalling) return false;
        m_driver->Advance(kRunInstallerPeriodMs);
        after = ControlLine(*m_driver, dialog, L"ibprogress");
        // Closes the dialog itself; the main window must survive a failed start.
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        return true;
    });
    m_driver->PostAndPump(main, WM_LAUNCHER_UPDATE_FOUND);
    // Backslashes in the path appear doubled in the control line.
    EXPECT_EQ(L"Label name=\"ibprogress\" text=\"Failed to start, error code: 5, C:\\\\Users\\\\me\\\\Temp\\\\"
              L"LauncherSetup.exe\"",
              after);
    EXPECT_EQ(1u, Starts().size());
    m_driver->PumpUntilIdle();
    EXPECT_TRUE(IsWindow(main));
}

TEST_F(LauncherUpdateWndTest, AutomaticUpdateConfirmsItselfButTheEndOfSessionDoesNot)
{
    TestHttpReply stalled;
    stalled.body = m_content;
    // No body bytes are sent, so the download never finishes and cancel always ends the dialog.
    stalled.stallAfter = 0;
    m_services->server.Route(kMainPath, [stalled](const testsupport::TestHttpRequest&) { return stalled; });
    HWND main = OpenWithOffer(Md5());
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "internet-cafe package" : "ordinary package");
        CLauncherUpdateWnd dialog;
        dialog.m_installerUrls = {Https(kFilesHost, kMainPath)};
        dialog.m_installerMd5 = Md5();
        dialog.m_tempFolder = kTemp;
        // The dialog is configured directly: only the automatic round may begin downloading on its
        // own.
        dialog.m_autoUpdateAllowed = automatic;
        ASSERT_NE(nullptr, dialog.Create(main, L"Launcher Update", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE));
        std::wstring update;
        m_driver->AnswerNextModal([&](HWND shown) {
            // The system's end of session reaches the dialog too: it must start nothing.
            m_driver->PostAndPump(shown, WM_ENDSESSION, 1, 0);
            update = ControlLine(*m_driver, shown, L"btnUpdate");
            if (automatic) EXPECT_TRUE(m_services->server.WaitForRequests(1, 20000));
            return m_driver->Click(shown, L"btnCancel");
        });
        EXPECT_EQ(1u, dialog.ShowModal());
        // The update button is hidden exactly in the automatic round.
        EXPECT_EQ(automatic, update.find(L"hidden") != std::wstring::npos) << Narrow(update);
        // The automatic download has begun: its size query, and maybe already its stalled body
        // request when the cancel came after the answer to the size query.
        const size_t requests = m_services->server.Requests(kMainPath).size();
        // The automatic round has sent its size query and possibly the stalled body request; the
        // manual round sent none.
        if (automatic) {
            EXPECT_GE(requests, 1u);
            EXPECT_LE(requests, 2u);
        } else {
            EXPECT_EQ(0u, requests);
        }
        // After cancel, both rounds end with m_autoUpdate false and m_closeLauncher true.
        EXPECT_FALSE(dialog.m_autoUpdate);
        EXPECT_TRUE(dialog.m_closeLauncher);
        // Clears the request log so the next round counts from zero.
        m_services->server.ClearRequests();
    }
    ASSERT_TRUE(WaitForEvents(m_collector, {"launcher_update.update_confirm.click"}, 20000));
    const std::optional<CEventPost> confirm =
        FindEvent(EventPosts(m_collector), "launcher_update.update_confirm.click");
    ASSERT_TRUE(confirm.has_value());
    // The confirm event comes from the automatic round, which reports auto_update as true.
    EXPECT_TRUE(confirm->extensions["auto_update"].asBool());
}

TEST_F(LauncherUpdateWndTest, RealInstallerRunsWithTheUpdateSwitchOnceItIsChecked)
{
    // A program as the installer: it notes its arguments beside itself.
    const std::string installer = "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/installed.part\"\n"
                                  "mv \"$(dirname \"$0\")/installed.part\" \"$(dirname \"$0\")/installed\"\n";
    m_content = installer;
    m_services->server.ServeContent(kMainPath, m_content);
    // Without the recorder the installer really runs.
    Win32SetProgramRecorder(nullptr);
    HWND main = OpenWithOffer(Md5());
    ConfirmThen([&](HWND dialog) {
        if (ControlLine(*m_driver, dialog, L"ibprogress") != kInstalling) return false;
        m_driver->Advance(kRunInstallerPeriodMs);
        return true;
    });
    m_driver->PostAndPump(main, WM_LAUNCHER_UPDATE_FOUND);
    const std::wstring noted = L"C:\\Users\\me\\Temp\\installed";
    // Polls for at most 1000 × 10 ms, i.e. 10 s.
    for (int i = 0; i < 1000 && !m_box.Exists(noted); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // echo ends its output with a newline after the one switch.
    EXPECT_EQ("/S=update\n", m_box.ReadFile(noted));
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(LauncherUpdateWndTest, CloseDuringTheDialogComesBackAsTheCloseWithResultOne)
{
    HWND main = OpenWithOffer(Md5());
    std::vector<WPARAM> closes;
    // Collects the wParam of each WM_CLOSE the main window's paint manager passes on.
    CEachMessage watch(Window()->GetPaintManager(), [&](UINT message, WPARAM wParam) {
        if (message == WM_CLOSE) closes.push_back(wParam);
    });
    // The tray's exit while the dialog is open: the dialog goes first, then the launcher.
    m_driver->AnswerNextModal([main](HWND) {
        // Posts a close with wParam 0 while the dialog is modal and ends the answer.
        PostMessageW(main, WM_CLOSE, 0, 0);
        return true;
    });
    m_driver->PostAndPump(main, WM_LAUNCHER_UPDATE_FOUND);
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(IsWindow(main));
    // Only one WM_CLOSE reaches the watch, and it carries 1 rather than the posted 0.
    EXPECT_EQ(std::vector<WPARAM>{1}, closes);
}
