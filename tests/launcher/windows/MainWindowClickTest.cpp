/*
 * Drives clicks on the launcher's main-window controls and checks, per control, the log line the
 * click handler writes, the event it posts and what the action leaves behind. The main test walks
 * a table of ClickRow entries. Each row opens a fresh window through OpenFor, applies its setup
 * and queues an answer for the next modal pop-up. It then clicks, pumps messages and keeps only
 * the log lines written after the click. Event parameters are compared only after every row has
 * run, because posts reach the collector asynchronously. The fixture saves the runtime singleton's
 * close type and speed limit in SetUp and restores them in TearDown.
 */
#include "LauncherEvents.h"
#include "StringUtil.h"
#include "MainWindowProbe.h"
#include "config/CConfigFile.h"
#include "registry/CRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include "support/MainWindowFixture.h"

#include <TestJson.h>
#include <UiRecorders.h>
#include <json/json.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace DuiLib;

namespace {

// The version that becomes available: update rows report it as game_updateVersion, and the install
// row with no installed version reports it as game_version.
const char kAnswerVersion[] = "2.0.0";

// The log line the click handler writes, and its place in the log; -1 when missing.
long ClickLogIndex(const std::vector<CLogLine>& log, const std::string& message)
{
    // Returns the first match, so a handler that logs the same text twice is still found at its
    // first line.
    for (size_t i = 0; i < log.size(); ++i) {
        // Both the function and the exact message must match, so the same text written by another
        // function is not counted as the click's line.
        if (log[i].function == "CGameLauncherWnd::OnClick" && log[i].message == message) return static_cast<long>(i);
    }
    return -1;
}

// The place of the line that records the post of eventId; -1 when missing.
long EventLogIndex(const std::vector<CLogLine>& log, const std::string& eventId)
{
    for (size_t i = 0; i < log.size(); ++i) {
        // A substring search, since the post's message carries the event id inside a longer text.
        if (log[i].function == "CCountData::PostLogData_New" && log[i].message.find(eventId) != std::string::npos)
            return static_cast<long>(i);
    }
    return -1;
}

// The parameters without "cost", which must be a whole number of milliseconds.
Json::Value WithoutCost(Json::Value params, bool expectCost)
{
    // The caller's copy keeps its cost, because params arrives by value and only this copy loses
    // the key.
    if (expectCost) {
        EXPECT_TRUE(params.isMember("cost"));
        EXPECT_TRUE(params["cost"].isIntegral());
        EXPECT_GE(params["cost"].asInt64(), 0);
    } else {
        EXPECT_FALSE(params.isMember("cost"));
    }
    // Removing a key that is absent leaves the object as it is, so both branches return a value
    // comparable with the row's JSON.
    params.removeMember("cost");
    return params;
}

using testsupport::ParseJson;

// The boolean key of every post of eventId, in their arrival order.
std::vector<bool> ReportedFlags(const testsupport::CEventCollector& collector, const std::string& eventId,
                                const char* key)
{
    std::vector<bool> flags;
    for (const CEventPost& post : EventPosts(collector)) {
        // A post without the key reads as false, because a missing member of a const JsonCpp value
        // is null.
        if (post.eventId == eventId) flags.push_back(post.extensions[key].asBool());
    }
    return flags;
}

// Waits until count posts of eventId have arrived.
bool WaitForPosts(const testsupport::CEventCollector& collector, const std::string& eventId, size_t count)
{
    // Only the number of posts matters here, so the key passed is irrelevant; the wait gives up
    // after 20000 ms.
    return WaitUntil([&] { return ReportedFlags(collector, eventId, "cost").size() >= count; }, 20000);
}

class MainWindowClickTest : public CMainWindowStateTest {
protected:
    void SetUp() override
    {
        CMainWindowStateTest::SetUp();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        // Saved because the close-button test writes a different close type into the singleton for
        // each of its cases.
        m_savedCloseType = runtime->m_closeType;
        m_savedSpeedLimit = runtime->m_speedLimit;
        // Every test starts with the reservation switch off, whatever a previous test left in the
        // singleton.
        runtime->m_reserveGameSwitch = 0;
    }
    void TearDown() override
    {
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        // Restored before the base TearDown, while the runtime singleton is still set up.
        runtime->m_closeType = m_savedCloseType;
        runtime->m_speedLimit = m_savedSpeedLimit;
        CMainWindowStateTest::TearDown();
    }

    // The window with the answer's version, and control shown and enabled to be clicked.
    HWND OpenFor(const std::wstring& control)
    {
        HWND main = Open();
        // These are set after Open, so only what the click reads later sees them, not the window's
        // own startup.
        Window()->m_gameInfo.game_version = kAnswerVersion;
        // The start-game row expects this executable's name in the pop-up that reports the game is
        // missing.
        Window()->m_gameInfo.game_exe = "bin\\Korvath.exe";
        CControlUI* button = m_driver->Find(main, control);
        // An unknown control name leaves the window untouched; the click that follows then fails
        // its ASSERT.
        if (button != nullptr) {
            button->SetVisible(true);
            button->SetEnabled(true);
        }
        return main;
    }

    std::wstring m_savedCloseType;
    std::wstring m_savedSpeedLimit;
};

// One row of the click table.
struct ClickRow {
    const wchar_t* control;
    std::string installed;   // the installed game version
    const char* logText;     // "" when the click logs nothing
    const char* eventId;     // "" when it posts nothing
    const char* eventParams; // JSON without cost
    bool cost;               // the event carries cost
    // Optional; it runs after the installed version is set and before the click.
    std::function<void(CGameLauncherWnd*)> setup;
    // What the action left; called after the click, with the popups the click raised.
    std::function<void(CGameLauncherWnd*, HWND, const std::vector<std::wstring>& popups)> check;
};

} // namespace

TEST_F(MainWindowClickTest, EveryControlLogsPostsAndActsInItsOrder)
{
    // Shared by the update and install rows, whose start finds an empty download queue.
    const auto emptyQueuePopUp = [](CGameLauncherWnd* w, HWND main, const std::vector<std::wstring>& popups) {
        // The download's start ran: with nothing queued it says so and closes the launcher.
        EXPECT_EQ(std::vector<std::wstring>{L"Label name=\"lbMsg\" text=\"Download queue is empty. Please check data "
                                            L"integrity and restart the client\""},
                  popups);
        EXPECT_EQ(0, w->m_isIdle);
        EXPECT_FALSE(IsWindow(main));
    };
    // A saved path lets the click skip asking for a folder and go on to the download's start. The
    // idle flag is set so the check can see the click clear it.
    const auto withSavedPath = [](CGameLauncherWnd* w) {
        CGameCilentRuntime::GetInstance()->m_gameSavePath = L"C:\\Games\\QARTEX Game\\";
        w->m_isIdle = 1;
    };
    // Shared by both pause rows: no pop-up, the pause flag set, and only the continue button
    // shown, still disabled.
    const auto paused = [this](CGameLauncherWnd* w, HWND main, const std::vector<std::wstring>& popups) {
        EXPECT_TRUE(popups.empty());
        EXPECT_EQ(1, w->m_downloadPaused.load());
        // No repair runs: continue waits until the package worker has stopped.
        EXPECT_EQ(std::vector<std::wstring>{L"btn_continuedownload"}, ShownMainButtons(*m_driver, main));
        EXPECT_FALSE(w->m_btnContinueDownload->IsEnabled());
    };
    // Each row with an event adds its id to expectedIds, and those events are compared after the
    // loop.
    const std::vector<ClickRow> rows = {
        {L"minbtn", "", "点击最小化按钮", "", "", false, nullptr,
         [](CGameLauncherWnd*, HWND main, const std::vector<std::wstring>&) { EXPECT_TRUE(IsIconic(main)); }},
        {L"setbtn", "", "点击设置按钮", "", "", false, nullptr,
         [](CGameLauncherWnd* w, HWND, const std::vector<std::wstring>& popups) {
             // The settings dialog ran modally (its OK closed it) and is gone again.
             EXPECT_EQ(1u, popups.size());
             EXPECT_EQ(nullptr, w->m_settingWndHandle);
         }},
        {L"btn_updategame", "1.0.0", "点击开始更新按钮", "launcher_mainInterface.game_update.click",
         R"({"game_version":"1.0.0","game_updateVersion":"2.0.0","auto_update":false})", true, withSavedPath,
         emptyQueuePopUp},
        {L"btn_stopupdate", "1.0.0", "点击停止更新按钮", "launcher_mainInterface.update_suspend.click",
         R"({"game_version":"1.0.0","game_updateVersion":"2.0.0","update_rate":37})", true,
         [](CGameLauncherWnd* w) { w->m_downProgress->SetValue(37); }, paused},
        {L"btn_download", "", "点击开始下载按钮", "launcher_mainInterface.game_install.click",
         R"({"game_version":"2.0.0","auto_download":false})", false, withSavedPath, emptyQueuePopUp},
        {L"btn_stopdownload", "", "点击停止下载按钮", "launcher_mainInterface.install_suspend.click",
         R"({"game_version":"2.0.0","install_rate":12})", true,
         [](CGameLauncherWnd* w) { w->m_downProgress->SetValue(12); }, paused},
        {L"btn_continuedownload", "1.5.0", "点击继续下载按钮", "launcher_mainInterface.install_continue.click",
         R"({"game_version":"1.5.0","install_rate":64})", true,
         [](CGameLauncherWnd* w) {
             w->m_downProgress->SetValue(64);
             w->m_isIdle = 1;
         },
         [](CGameLauncherWnd* w, HWND, const std::vector<std::wstring>& popups) {
             EXPECT_TRUE(popups.empty());
             EXPECT_EQ(0, w->m_isIdle);
             // Nothing was being downloaded: the pause button comes back, no worker starts.
             EXPECT_EQ(L"--:--:--", std::wstring(w->m_labelTime->GetText().c_str()));
             EXPECT_TRUE(w->m_btnStopDownload->IsVisible());
         }},
        {L"btn_startgame", "", "", "", "", false, nullptr,
         [](CGameLauncherWnd* w, HWND main, const std::vector<std::wstring>& popups) {
             // No game is installed: the start says so and starts nothing.
             EXPECT_EQ(1u, popups.size());
             EXPECT_NE(std::wstring::npos, popups.empty() ? std::wstring::npos : popups[0].find(L"Korvath.exe"));
             EXPECT_FALSE(w->m_gameStarted.load());
             EXPECT_TRUE(IsWindowVisible(main));
         }},
        {L"btn_choosePath", "", "点击选择游戏安装路径按钮", "", "", false,
         [](CGameLauncherWnd* w) { w->m_choosePathHL->SetVisible(true); },
         [this](CGameLauncherWnd*, HWND main, const std::vector<std::wstring>&) {
             // The picker opened over the main window and its cancel changed nothing.
             ASSERT_EQ(1u, m_driver->FolderPickerRequests().size());
             EXPECT_EQ(main, m_driver->FolderPickerRequests()[0].owner);
         }},
        {L"mobiletips", "", "点击游戏获取提示", "", "", false, nullptr, nullptr},
        {L"webPayBtn", "", "点击充值中心按钮", "", "", false, nullptr, nullptr},
        {L"btn_cannotdown", "", "", "", "", false, nullptr, nullptr},
    };
    std::vector<std::string> expectedIds;
    for (const ClickRow& row : rows) {
        // Names the failing control in every assertion message of this iteration.
        SCOPED_TRACE(Narrow(row.control));
        HWND main = OpenFor(row.control);
        CGameLauncherWnd* w = Window();
        // An empty installed string gives an empty runtime version, the state in which the rows
        // expect an install rather than an update.
        CGameCilentRuntime::GetInstance()->m_gameVersion = Utf8ToWString(row.installed);
        if (row.setup) row.setup(w);
        std::vector<std::wstring> popups;
        // Records each pop-up's message text, then closes it with OK so the modal loop returns and
        // the click can finish.
        m_driver->AnswerNextModal([&](HWND popup) {
            popups.push_back(ControlLine(*m_driver, popup, L"lbMsg"));
            return m_driver->Click(popup, L"btnOk");
        });
        // The log keeps lines from earlier rows, so its size before the click marks where this
        // click's lines begin.
        const size_t logBefore = m_folder->Log().size();
        ASSERT_TRUE(m_driver->Click(main, row.control)) << Narrow(m_driver->LastError());
        m_driver->PumpUntilIdle();
        std::vector<CLogLine> log = m_folder->Log();
        // The min keeps the erase within range if the log came back shorter than before.
        log.erase(log.begin(), log.begin() + static_cast<long>(std::min(logBefore, log.size())));
        const long logAt = ClickLogIndex(log, row.logText);
        // An empty logText means the handler must write no OnClick line at all, which the else
        // branch checks line by line.
        if (*row.logText != '\0') {
            EXPECT_GE(logAt, 0) << row.logText;
        } else {
            for (const CLogLine& line : log) EXPECT_NE("CGameLauncherWnd::OnClick", line.function) << line.text;
        }
        if (*row.eventId != '\0') {
            expectedIds.push_back(row.eventId);
            // The log line comes first, then the event, then the action.
            EXPECT_LT(logAt, EventLogIndex(log, row.eventId));
        }
        if (row.check) row.check(w, main, popups);
        // A row without a check must raise no pop-up.
        if (!row.check) {
            EXPECT_TRUE(popups.empty());
        }
        // Actions such as a failed download start already closed the window; the others are closed
        // here so Reset starts from nothing.
        if (IsWindow(main)) m_driver->PostAndPump(main, WM_CLOSE);
        EXPECT_TRUE(FinishWorkers(*m_driver));
        Reset();
    }

    // Posts go out asynchronously, so all expected ids must arrive before any parameters are
    // compared.
    ASSERT_TRUE(WaitForEvents(m_collector, expectedIds, 20000));
    const std::vector<CEventPost> posts = EventPosts(m_collector);
    for (const ClickRow& row : rows) {
        if (*row.eventId == '\0') continue;
        SCOPED_TRACE(row.eventId);
        const std::optional<CEventPost> post = FindEvent(posts, row.eventId);
        ASSERT_TRUE(post.has_value());
        // Cost is a measured duration, so WithoutCost checks only its presence and range before
        // the exact comparison.
        EXPECT_EQ(ParseJson(row.eventParams), WithoutCost(post->extensions, row.cost));
    }
}

TEST_F(MainWindowClickTest, CloseButtonQuitsOrHidesToTheTrayByCloseType)
{
    struct Case {
        const wchar_t* closeType;
        bool quits;
    } cases[] = {{L"", true}, {L"1", false}, {L"2", true}, {L"3", false}, {L"22", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(std::wstring(L"close_type \"") + c.closeType + L"\""));
        HWND main = OpenFor(L"closebtn");
        CGameLauncherWnd* w = Window();
        CGameCilentRuntime::GetInstance()->m_closeType = c.closeType;
        // Removed first, so an icon found afterwards can only have been added by this click.
        w->m_trayIcon.DeleteTrayIcon(); // so that the click is seen adding it
        ASSERT_TRUE(m_driver->Click(main, L"closebtn"));
        m_driver->PumpUntilIdle();
        EXPECT_EQ(c.quits, !IsWindow(main));
        const std::vector<UiTrayIconRecord> icons = UiTrayIcons();
        const auto ours =
            std::find_if(icons.begin(), icons.end(), [&](const UiTrayIconRecord& icon) { return icon.hwnd == main; });
        // A quit posts WM_QUIT and leaves no tray icon for the destroyed window.
        if (c.quits) {
            EXPECT_TRUE(m_driver->QuitReceived());
            EXPECT_TRUE(ours == icons.end());
        } else {
            EXPECT_TRUE(IsWindow(main));
            EXPECT_FALSE(IsWindowVisible(main));
            ASSERT_TRUE(ours != icons.end());
            EXPECT_EQ(130u, ours->iconResource);
            EXPECT_EQ(L"Korvath Reign", ours->tip);
            EXPECT_EQ(static_cast<UINT>(WM_TRAY_NOTIFY), ours->callbackMessage);
            // A second click changes nothing: the icon is there once.
            w->ShowWindow(true);
            ASSERT_TRUE(m_driver->Click(main, L"closebtn"));
            const std::vector<UiTrayIconRecord> again = UiTrayIcons();
            EXPECT_EQ(1, std::count_if(again.begin(), again.end(),
                                       [&](const UiTrayIconRecord& icon) { return icon.hwnd == main; }));
        }
        EXPECT_TRUE(m_folder->LogHas("点击关闭按钮"));
        Reset();
    }
}

TEST_F(MainWindowClickTest, OnlyTheAutomaticClickIsReportedAsAutomatic)
{
    // The flag that WM_AUTO_EXECUTE sets is read and cleared by the click itself.
    struct Case {
        const wchar_t* control;
        const char* eventId;
        const char* key;
    } cases[] = {{L"btn_download", "launcher_mainInterface.game_install.click", "auto_download"},
                 {L"btn_updategame", "launcher_mainInterface.game_update.click", "auto_update"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eventId);
        for (const bool automatic : {true, false}) {
            HWND main = OpenFor(c.control);
            CGameLauncherWnd* w = Window();
            // No folder is saved and no candidate shown: the click asks for the path and stops.
            CGameCilentRuntime::GetInstance()->m_gameSavePath.clear();
            w->m_gamePathEdit->SetText(L"");
            w->m_isAutoClick = automatic;
            // The click notification is built by hand and OnClick is called directly, so the flag
            // set just before is the one the handler reads.
            TNotifyUI msg;
            msg.sType = DUI_MSGTYPE_CLICK;
            msg.pSender = m_driver->Find(main, c.control);
            w->OnClick(msg);
            // Cleared by the handler itself, synchronously, before any message is pumped.
            EXPECT_FALSE(w->m_isAutoClick);
            m_driver->PumpUntilIdle();
            EXPECT_TRUE(m_driver->UnansweredModals().empty());
            Reset();
            // Each event arrives before the next click, so their order is the clicks' order.
            ASSERT_TRUE(WaitForPosts(m_collector, c.eventId, automatic ? 1 : 2));
        }
        const std::vector<bool> reported = ReportedFlags(m_collector, c.eventId, c.key);
        // The first post comes from the automatic click and the second from the manual one.
        EXPECT_EQ((std::vector<bool>{true, false}), reported);
    }
}

namespace {

// An internet-cafe installation, whose remembered button WM_AUTO_EXECUTE clicks.
class MainWindowAutoClickTest : public MainWindowClickTest {
protected:
    void SetUp() override
    {
        // Written before the base SetUp, so the value is already stored when the fixture and the
        // window start.
        CRegistry().WriteString(L"SOFTWARE\\Yonder_VexaGameADInfo", L"adext_ad_params",
                                L"{\"pc_internet_channel\":\"1\"}");
        MainWindowClickTest::SetUp();
    }
};

} // namespace

TEST_F(MainWindowAutoClickTest, AutoExecuteClickReportsAutoDownloadAndTheNextManualClickDoesNot)
{
    HWND main = OpenFor(L"btn_download");
    CGameLauncherWnd* w = Window();
    CGameCilentRuntime::GetInstance()->m_gameSavePath.clear();
    w->m_gamePathEdit->SetText(L"");
    w->ShowStateButton(w->m_btnDownload);
    // Remembers the download button as the one WM_AUTO_EXECUTE clicks.
    w->SetAutoExecuteBtn(w->m_btnDownload);
    m_driver->PostAndPump(main, WM_AUTO_EXECUTE);
    // The automatic click has already read and cleared the flag by the time the posted message is
    // pumped.
    EXPECT_FALSE(w->m_isAutoClick);
    const char* id = "launcher_mainInterface.game_install.click";
    ASSERT_TRUE(WaitForPosts(m_collector, id, 1));
    // A manual click after the automatic one must report auto_download false.
    ASSERT_TRUE(m_driver->Click(main, L"btn_download"));
    ASSERT_TRUE(WaitForPosts(m_collector, id, 2));
    EXPECT_EQ((std::vector<bool>{true, false}), ReportedFlags(m_collector, id, "auto_download"));
}

TEST_F(MainWindowClickTest, ReservationToggleCancelsOnlyWhenThePopUpIsConfirmed)
{
    struct Case {
        const char* what;
        int switchBefore;
        const wchar_t* answer; // the pop-up's button; null when none may show
        int switchAfter;
        const wchar_t* text; // the button's text afterwards
        bool cancelEvent;
    } cases[] = {
        {"pre-registered, the cancel confirmed", 1, L"btnOk", 0, L"Pre-register", true},
        {"pre-registered, the pop-up cancelled", 1, L"btnCancel", 1, L"Pre-registered", false},
        // The reservation dialog cancelled: nothing changes (its own tests confirm it).
        {"not pre-registered, the dialog cancelled", 0, nullptr, 0, L"Pre-register", false},
    };
    const std::vector<std::string> cancelled = {"launcher_mainInterface.reserved_cancel.click"};
    // Counts cancel events recorded in the log, so each case compares with the count before its
    // own click.
    const auto Cancels = [&] { return OnlyIds(PostedEventIds(m_folder->Log()), cancelled).size(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND main = OpenFor(L"btn_featuredown");
        CGameLauncherWnd* w = Window();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_reserveGameSwitch = c.switchBefore;
        // Persisted first, so the stored switch starts equal to switchBefore and the later check
        // sees only what the click saved.
        runtime->SaveFeatureDownConfig(nullptr);
        // The label must match the switch, as it would after a real load.
        w->SetReserveBtnText(c.switchBefore == 1 ? L"Pre-registered" : L"Pre-register");
        std::wstring title, message, ok, cancel;
        bool overlay = false;
        if (c.answer != nullptr) {
            // Reads the pop-up's texts and whether the overlay is visible while the pop-up is
            // still open, then answers it.
            m_driver->AnswerNextModal([&](HWND popup) {
                title = ControlLine(*m_driver, popup, L"lbTitle");
                message = ControlLine(*m_driver, popup, L"lbMsg");
                ok = ControlLine(*m_driver, popup, L"btnOk");
                cancel = ControlLine(*m_driver, popup, L"btnCancel");
                overlay = w->m_pluginWnd->IsVisible();
                return m_driver->Click(popup, c.answer);
            });
        } else {
            // With the switch off, the click opens the reservation dialog instead, which is
            // dismissed through its cancel button.
            m_driver->AnswerNextModalWithClick(L"btnCancel");
        }
        const size_t cancelsBefore = Cancels();
        ASSERT_TRUE(m_driver->Click(main, L"btn_featuredown"));
        m_driver->PumpUntilIdle();
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        if (c.answer != nullptr) {
            EXPECT_EQ(L"Label name=\"lbTitle\" text=\"Notice\"", title);
            EXPECT_EQ(L"Label name=\"lbMsg\" text=\"Cancel pre-registration?\"", message);
            // A find result of 0 means the button's line starts with this text and may carry
            // further attributes.
            EXPECT_EQ(0u, ok.find(L"Button name=\"btnOk\" text=\"Confirm\"")) << Narrow(ok);
            EXPECT_EQ(0u, cancel.find(L"Button name=\"btnCancel\" text=\"Cancel\"")) << Narrow(cancel);
            EXPECT_TRUE(overlay);
            EXPECT_FALSE(w->m_pluginWnd->IsVisible());
        }
        EXPECT_EQ(c.switchAfter, runtime->m_reserveGameSwitch);
        EXPECT_EQ(c.text, std::wstring(w->m_btnFeatureDown->GetText().c_str()));
        EXPECT_EQ(c.text, std::wstring(w->m_btnFeatureDown->GetToolTip().c_str()));
        // The switch is saved as it stands.
        {
            // A new CConfigFile reads what was actually written, not the runtime's copy.
            CConfigFile store;
            EXPECT_EQ(std::to_string(c.switchAfter), store.GetReserveGameSwitch());
        }
        EXPECT_EQ(cancelsBefore + (c.cancelEvent ? 1 : 0), Cancels());
        Reset();
    }
    ASSERT_TRUE(WaitForEvents(m_collector, {"launcher_mainInterface.reserved_cancel.click"}, 20000));
    const std::optional<CEventPost> post =
        FindEvent(EventPosts(m_collector), "launcher_mainInterface.reserved_cancel.click");
    ASSERT_TRUE(post.has_value());
    // Of the three cases, only the confirmed one posts this event, and its empty parameter text
    // parses to a null JSON value.
    EXPECT_TRUE(post->extensions.isNull()); // an empty parameter text
}
