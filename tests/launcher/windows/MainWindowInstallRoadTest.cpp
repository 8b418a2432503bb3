#include "CMultiDownloader.h"
#include "CWorkerRegistry.h"
#include "GameData.h"
#include "LifecycleTestKit.h"
#include "MainWindowProbe.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "config/CConfigFile.h"
#include "registry/CRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include "runtime/FileMd5Item.h"

#include <WinTaskbar.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <functional>

using namespace DuiLib;

using lifecycletest::Https;
using lifecycletest::PackageBytes;

namespace {

const char kPackagePath[] = "/packages/QARTEX_2.0.0.7z";
const char kBackupPath[] = "/backup/packages/QARTEX_2.0.0.7z";
const wchar_t kInstall[] = L"D:\\Games\\QARTEX Game\\";
const wchar_t kLocalPackage[] = L"D:\\Games\\QARTEX Game\\QARTEX_2.0.0.7z";

// Calls then each time the window has handled message: the moment to look at what a
// handler left before the workers it started report anything (the unpack, which goes
// on by itself, is not this road's). Attached for its lifetime.
class CAfterMessage : public DuiLib::IMessageFilterUI {
public:
    CAfterMessage(CPaintManagerUI* manager, UINT message, std::function<void()> then)
        : m_manager(manager), m_message(message), m_then(std::move(then))
    {
        m_manager->AddMessageFilter(this);
    }
    ~CAfterMessage() override { m_manager->RemoveMessageFilter(this); }
    LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) override
    {
        if (uMsg == m_message) m_then();
        bHandled = false;
        return 0;
    }

private:
    CPaintManagerUI* m_manager;
    UINT m_message;
    std::function<void()> m_then;
};

// The main window on a fresh install folder, with the package served on loopback.
class MainWindowInstallRoadTest : public CMainWindowStateTest {
protected:
    MainWindowInstallRoadTest() : m_content(PackageBytes(2 * 1024 * 1024 + 333)) {}

    void SetUp() override
    {
        CMainWindowStateTest::SetUp();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameSavePath.clear();
        runtime->m_gameVersion.clear();
        runtime->m_reserveGameSwitch = 0;
        m_savedSpeedLimit = runtime->m_speedLimit;
        runtime->m_speedLimit.clear();
        m_services = std::make_unique<lifecycletest::CServiceServer>();
    }
    void TearDown() override
    {
        // What the road started last (the unpack, say) ends before the window goes.
        if (m_driver) EXPECT_TRUE(FinishWorkers(*m_driver));
        CGameCilentRuntime::GetInstance()->m_speedLimit = m_savedSpeedLimit;
        CMainWindowStateTest::TearDown();
        m_services.reset();
    }

    // The version answer of a game that is not installed, as the version check and the
    // game data leave it, with the picker's candidate below D:\Games.
    HWND OpenWithAnswer()
    {
        HWND main = Open();
        CGameLauncherWnd* w = Window();
        GameInfo& info = w->m_gameInfo;
        info.game_version = "2.0.0";
        info.game_exe = "Korvath.exe";
        info.package_url = Https(lifecycletest::kFilesHost, kPackagePath);
        info.package_url_backup = Https(lifecycletest::kBackupHost, kBackupPath);
        info.package_md5 = lifecycletest::OwnMd5Hex(m_content);
        info.package_size = std::to_string(m_content.size());
        info.package_uncompress_size = std::to_string(m_content.size() * 2);
        w->m_package = ChooseGamePackage(info, L"");
        w->m_package.size = static_cast<double>(m_content.size());
        w->m_choosePathHL->SetVisible(true);
        m_driver->AnswerNextFolderPicker(L"D:\\Games");
        EXPECT_TRUE(m_driver->Click(main, L"btn_choosePath"));
        return main;
    }

    // The window with the install folder saved, no local copy and the package queued
    // behind the download button.
    HWND OpenQueued()
    {
        CGameCilentRuntime::GetInstance()->m_gameSavePath = kInstall;
        std::remove(m_box.LinuxPath(kLocalPackage).c_str());
        HWND main = OpenWithAnswer();
        CGameLauncherWnd* w = Window();
        w->m_downloadQueue = {w->m_package.url};
        w->ShowStateButton(w->m_btnDownload);
        return main;
    }

    // The next pop-up's title and message lines, answered with OK.
    void AnswerPopUp(std::wstring& title, std::wstring& message)
    {
        m_driver->AnswerNextModal([this, &title, &message](HWND popup) {
            title = ControlLine(*m_driver, popup, L"lbTitle");
            message = ControlLine(*m_driver, popup, L"lbMsg");
            return m_driver->Click(popup, L"btnOk");
        });
    }

    // Handles what the workers post until done holds (each worker started by a handler
    // is waited for in turn); false when it does not within the time.
    bool RunUntil(const std::function<bool()>& done, int rounds = 200)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            FinishWorkers(*m_driver, 20000);
        }
        return done();
    }

    // How often the unpack was asked for in this test's log: the lines the verification and
    // the install decision write right before they start it.
    long UnpackRequests() const
    {
        const std::vector<std::string> messages = m_folder->LogMessages();
        return std::count(messages.begin(), messages.end(), "开始解压") +
               std::count(messages.begin(), messages.end(), "待解压队列不为空，开始解压");
    }
    bool UnpackRequested() const { return UnpackRequests() > 0; }
    size_t LocalSize() const
    {
        struct stat info = {};
        return stat(m_box.LinuxPath(kLocalPackage).c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
    }

    std::string m_content;
    std::wstring m_savedSpeedLimit;
    std::unique_ptr<lifecycletest::CServiceServer> m_services;
};

} // namespace

TEST_F(MainWindowInstallRoadTest, FreshInstallGoesFromTheDownloadClickToTheUnpack)
{
    m_services->server.ServeContent(kPackagePath, m_content);
    HWND main = OpenWithAnswer();
    CGameLauncherWnd* w = Window();
    ASSERT_EQ(Win32PathForDisplay(L"D:\\Games\\QARTEX Game\\"), std::wstring(w->m_gamePathEdit->GetText().c_str()));

    // The local comparison finds nothing and offers the download, which it remembers.
    w->CompareGameVersion();
    ASSERT_TRUE(RunUntil([&] { return w->m_btnDownload->IsVisible(); }));
    EXPECT_EQ(std::vector<std::wstring>{L"btn_download"}, ShownMainButtons(*m_driver, main));
    EXPECT_EQ(std::vector<std::string>{w->m_package.url}, w->m_downloadQueue);

    ASSERT_TRUE(m_driver->Click(main, L"btn_download"));
    // The click confirmed the path before anything was fetched.
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    EXPECT_EQ(kInstall, runtime->m_gameSavePath);
    std::wstring value;
    EXPECT_EQ(ERROR_SUCCESS, CRegistry().ReadString(L"SOFTWARE\\QARTEX", L"GameInstallPath", value));
    EXPECT_EQ(kInstall, value);
    EXPECT_EQ(ERROR_SUCCESS, CRegistry().ReadString(L"SOFTWARE\\QARTEX", L"GameEXEPath", value));
    EXPECT_EQ(L"D:\\Games\\QARTEX Game\\Korvath.exe", value);
    {
        CConfigFile store;
        EXPECT_EQ("D:\\Games\\QARTEX Game\\", store.GetString("GAME", "gamesavepath"));
    }
    EXPECT_FALSE(w->m_choosePathHL->IsVisible());
    EXPECT_EQ(L"Label name=\"lab_step\" text=\"Current Version: N/A Latest Version: 2.0.0\"",
              ControlLine(*m_driver, main, L"lab_step"));

    // Download, verification, and the unpack is asked for; the play button never becomes
    // usable on the way. What the verification left is looked at as it asks for the unpack.
    bool playEnabled = false;
    int verified = 0;
    CAfterMessage atUnpack(w->GetPaintManager(), WM_PACKAGE_MD5_READY, [&] {
        ++verified;
        EXPECT_EQ(1, UnpackRequests());
        EXPECT_EQ(m_content, m_box.ReadFile(kLocalPackage));
        EXPECT_EQ(std::vector<std::wstring>{L"btn_startgame"}, ShownMainButtons(*m_driver, main));
        EXPECT_FALSE(w->m_btnStartGame->IsEnabled());
        EXPECT_EQ(L"Label name=\"label_uncompress\" text=\"Extracting: 0%\"",
                  ControlLine(*m_driver, main, L"label_uncompress"));
        EXPECT_EQ(L"Slider name=\"uncompress_progress\" value=0", ControlLine(*m_driver, main, L"uncompress_progress"));
        EXPECT_EQ(std::vector<std::wstring>{kLocalPackage}, w->m_unpackQueue);
        EXPECT_EQ(1, w->m_packageCount);
        EXPECT_EQ(0, w->m_unpackedCount);
        EXPECT_TRUE(w->m_downloadQueue.empty());
        std::string localMd5 = w->m_package.localMd5;
        ToLowerInPlace(localMd5);
        EXPECT_EQ(lifecycletest::OwnMd5Hex(m_content), localMd5);
        TBPFLAG state = TBPF_ERROR;
        ULONGLONG completed = 0, total = 0;
        EXPECT_TRUE(Win32TaskbarProgress(main, &state, &completed, &total));
        EXPECT_EQ(TBPF_NOPROGRESS, state);
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
    });
    ASSERT_TRUE(RunUntil([&] {
        if (verified == 0)
            playEnabled = playEnabled || (w->m_btnStartGame->IsVisible() && w->m_btnStartGame->IsEnabled());
        return verified > 0;
    }));
    EXPECT_EQ(1, verified);
    EXPECT_FALSE(playEnabled);

    // One GET of the whole file from the main address.
    const std::vector<testsupport::TestHttpRequest> asked = m_services->server.Requests(kPackagePath);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ("GET", asked.back().method);
    const std::vector<std::string> road = {"launcher_mainInterface.game_install.click"};
    EXPECT_EQ(road, OnlyIds(PostedEventIds(m_folder->Log()), road));
}

TEST_F(MainWindowInstallRoadTest, LocalCopyDecidesTheOneMainButton)
{
    struct Case {
        const char* what;
        size_t localBytes; // of the package already in the install folder; npos: none
        const wchar_t* button;
        bool enabled;
        bool continueUrl; // m_currentDownloadUrl is the package's address
        bool unpack;
    } cases[] = {
        {"no local copy", std::string::npos, L"btn_download", true, false, false},
        {"a partial copy", 4096, L"btn_continuedownload", true, true, false},
        {"the complete package", 0, L"btn_startgame", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGameCilentRuntime::GetInstance()->m_gameSavePath = kInstall;
        if (c.localBytes == std::string::npos)
            std::remove(m_box.LinuxPath(kLocalPackage).c_str());
        else
            m_box.WriteFile(kLocalPackage, c.localBytes == 0 ? m_content : m_content.substr(0, c.localBytes));
        HWND main = OpenWithAnswer();
        CGameLauncherWnd* w = Window();
        auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());
        const long unpacksBefore = UnpackRequests();
        // What the decision left, as it is made.
        int decided = 0;
        auto atDecision = std::make_unique<CAfterMessage>(w->GetPaintManager(), WM_LOCAL_MD5_READY, [&] {
            ++decided;
            EXPECT_EQ(std::vector<std::wstring>{c.button}, ShownMainButtons(*m_driver, main));
            EXPECT_EQ(c.enabled, m_driver->Find(main, c.button)->IsEnabled());
            EXPECT_EQ(c.continueUrl ? Utf8ToWString(w->m_package.url) : std::wstring(), w->m_currentDownloadUrl);
            EXPECT_EQ(c.unpack, UnpackRequests() > unpacksBefore);
            EXPECT_FALSE(w->m_labelCompareMd5->IsVisible());
        });
        w->CompareGameVersion();
        ASSERT_TRUE(RunUntil([&] { return decided > 0 && messages->Count(WM_AUTO_EXECUTE) == 1; }));
        EXPECT_EQ(1, decided);
        // The decision's message to click the remembered button comes after the hashing's.
        const std::vector<UINT>& order = messages->Messages();
        const auto ready = std::find(order.begin(), order.end(), static_cast<UINT>(WM_LOCAL_MD5_READY));
        const auto autoExecute = std::find(order.begin(), order.end(), static_cast<UINT>(WM_AUTO_EXECUTE));
        EXPECT_TRUE(ready < autoExecute);
        // The workers the decision started end before the window goes.
        EXPECT_TRUE(FinishWorkers(*m_driver));
        messages.reset(); // before the window goes
        atDecision.reset();
        Reset();
    }
}

namespace {

// A served package whose pace the test sets, so that a pause finds the transfer running.
struct CPacedPackage {
    std::atomic<size_t> bytesPerSecond{128 * 1024};
    testsupport::CTestHttpServer::Handler Handler(const std::string& content)
    {
        return [this, content](const testsupport::TestHttpRequest& request) {
            testsupport::TestHttpReply reply = testsupport::ContentReply(request, content);
            reply.bytesPerSecond = bytesPerSecond;
            return reply;
        };
    }
};

} // namespace

TEST_F(MainWindowInstallRoadTest, PauseThenContinueResumesByRangeOnTheSameAddress)
{
    struct Case {
        const char* what;
        bool mainFails;
        const char* resumedPath;
        // A repair earlier in the run left its pool behind: with no repair running the
        // buttons still act on the package download.
        bool leftoverRepairPool;
    } cases[] = {{"on the main address", false, kPackagePath, false},
                 {"on the backup address", true, kBackupPath, false},
                 {"with the pool of a finished repair", false, kPackagePath, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPacedPackage paced;
        m_services->server.ClearRequests();
        if (c.mainFails)
            m_services->server.Route(
                kPackagePath, [](const testsupport::TestHttpRequest&) { return testsupport::TextReply(503, "busy"); });
        else
            m_services->server.Route(kPackagePath, paced.Handler(m_content));
        m_services->server.Route(kBackupPath, paced.Handler(m_content));
        std::remove(m_box.LinuxPath(kLocalPackage).c_str());
        CGameCilentRuntime::GetInstance()->m_gameSavePath = kInstall;
        HWND main = OpenWithAnswer();
        CGameLauncherWnd* w = Window();
        w->m_downloadQueue = {w->m_package.url};
        w->ShowStateButton(w->m_btnDownload);
        if (c.leftoverRepairPool) w->m_repairDownloader = std::make_shared<CMultiDownloader>();

        ASSERT_TRUE(m_driver->Click(main, L"btn_download"));
        EXPECT_EQ(std::vector<std::wstring>{L"btn_stopdownload"}, ShownMainButtons(*m_driver, main));
        const long unpacksBefore = UnpackRequests();
        ASSERT_TRUE(WaitUntil([&] { return LocalSize() > 320 * 1024; }, 20000));
        ASSERT_TRUE(m_driver->Click(main, L"btn_stopdownload"));
        // Continue is offered only once the transfer has stopped (which the click's own pump
        // may already have seen: a stop ends the transfer within a tenth of a second).
        EXPECT_EQ(std::vector<std::wstring>{L"btn_continuedownload"}, ShownMainButtons(*m_driver, main));
        EXPECT_TRUE(!w->m_btnContinueDownload->IsEnabled() || w->m_isIdle == 1);
        ASSERT_TRUE(RunUntil([&] { return w->m_btnContinueDownload->IsEnabled(); }));
        EXPECT_EQ(1, w->m_isIdle);
        EXPECT_EQ(c.mainFails ? 0 : -1, w->m_package.backupIndex);
        // The transfer's progress reached the window and the taskbar, which now shows it paused.
        EXPECT_GT(w->m_downProgress->GetValue(), 0);
        TBPFLAG state = TBPF_NOPROGRESS;
        ULONGLONG completed = 0, total = 0;
        ASSERT_TRUE(Win32TaskbarProgress(main, &state, &completed, &total));
        EXPECT_EQ(TBPF_PAUSED, state);
        EXPECT_EQ(static_cast<ULONGLONG>(w->m_downProgress->GetValue()), completed);
        EXPECT_EQ(100u, total);
        const size_t partial = LocalSize();
        ASSERT_GT(partial, 0u);
        ASSERT_LT(partial, m_content.size());

        paced.bytesPerSecond = 0; // the rest as fast as it goes
        m_services->server.ClearRequests();
        std::string verifiedFile;
        auto atUnpack = std::make_unique<CAfterMessage>(w->GetPaintManager(), WM_PACKAGE_MD5_READY,
                                                        [&] { verifiedFile = m_box.ReadFile(kLocalPackage); });
        ASSERT_TRUE(m_driver->Click(main, L"btn_continuedownload"));
        EXPECT_EQ(std::vector<std::wstring>{L"btn_stopdownload"}, ShownMainButtons(*m_driver, main));
        ASSERT_TRUE(RunUntil([&] { return UnpackRequests() > unpacksBefore; }));
        EXPECT_TRUE(verifiedFile == m_content) << "the resumed file differs";
        EXPECT_EQ(-1, w->m_package.backupIndex);
        // The continued transfer asked the same address for the rest, and nothing else.
        std::vector<testsupport::TestHttpRequest> gets;
        for (const testsupport::TestHttpRequest& request : m_services->server.Requests()) {
            if (request.method == "GET") gets.push_back(request);
        }
        ASSERT_EQ(1u, gets.size());
        EXPECT_EQ(c.resumedPath, gets[0].path);
        EXPECT_EQ("bytes=" + std::to_string(partial) + "-", gets[0].Header("Range"));
        EXPECT_TRUE(FinishWorkers(*m_driver));
        atUnpack.reset();
        Reset();
    }
}

TEST_F(MainWindowInstallRoadTest, DamagedPackageIsDeletedAndOfferedForDownloadAgain)
{
    std::string damaged = m_content;
    damaged[damaged.size() / 2] ^= 0x5a;
    m_services->server.ServeContent(kPackagePath, damaged);
    HWND main = OpenQueued();
    CGameLauncherWnd* w = Window();
    std::wstring title, message;
    AnswerPopUp(title, message);
    ASSERT_TRUE(m_driver->Click(main, L"btn_download"));
    ASSERT_TRUE(RunUntil([&] { return !message.empty() && w->m_btnDownload->IsVisible(); }));
    EXPECT_EQ(L"Label name=\"lbTitle\" text=\"File error\"", title);
    EXPECT_EQ(L"Label name=\"lbMsg\" text=\"Corrupted file detected, please download it again\"", message);
    EXPECT_FALSE(m_box.Exists(kLocalPackage));
    EXPECT_EQ(std::vector<std::wstring>{L"btn_download"}, ShownMainButtons(*m_driver, main));
    EXPECT_TRUE(w->m_btnDownload->IsEnabled());
    EXPECT_EQ(std::vector<std::string>{w->m_package.url}, w->m_downloadQueue);
    EXPECT_EQ(static_cast<double>(m_content.size()), w->m_totalDownloadSize);
    EXPECT_EQ(0, w->m_packageCount);
    EXPECT_FALSE(UnpackRequested());
    EXPECT_TRUE(IsWindow(main));

    // The next download starts again from the first byte.
    m_services->server.ServeContent(kPackagePath, m_content);
    m_services->server.ClearRequests();
    std::string verifiedFile;
    size_t unanswered = 1;
    CAfterMessage atUnpack(w->GetPaintManager(), WM_PACKAGE_MD5_READY, [&] {
        verifiedFile = m_box.ReadFile(kLocalPackage);
        unanswered = m_driver->UnansweredModals().size();
    });
    ASSERT_TRUE(m_driver->Click(main, L"btn_download"));
    ASSERT_TRUE(RunUntil([&] { return UnpackRequested(); }));
    EXPECT_TRUE(verifiedFile == m_content);
    for (const testsupport::TestHttpRequest& request : m_services->server.Requests(kPackagePath))
        EXPECT_EQ("", request.Header("Range"));
    EXPECT_EQ(0u, unanswered);
}

// While a repair runs the two buttons pause and continue its pool: continue is offered
// at once, and continuing resumes the pool with the settings' limit and starts no
// package transfer.
TEST_F(MainWindowInstallRoadTest, PauseAndContinueActOnTheRepairPoolOnlyWhileARepairRuns)
{
    m_services->server.ServeContent(kPackagePath, m_content);
    CGameCilentRuntime::GetInstance()->m_gameSavePath = kInstall;
    CGameCilentRuntime::GetInstance()->m_speedLimit = L"500";
    HWND main = OpenWithAnswer();
    CGameLauncherWnd* w = Window();
    w->m_repairDownloader = std::make_shared<CMultiDownloader>();
    w->m_repairRunning = true;
    w->m_currentDownloadUrl = Utf8ToWString(w->m_package.url);
    w->ShowStateButton(w->m_btnStopDownload);

    ASSERT_TRUE(m_driver->Click(main, L"btn_stopdownload"));
    EXPECT_EQ(std::vector<std::wstring>{L"btn_continuedownload"}, ShownMainButtons(*m_driver, main));
    EXPECT_TRUE(w->m_btnContinueDownload->IsEnabled());
    EXPECT_TRUE(m_folder->LogHas("下载暂停 不禁用继续下载"));

    ASSERT_TRUE(m_driver->Click(main, L"btn_continuedownload"));
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(std::vector<std::wstring>{L"btn_stopdownload"}, ShownMainButtons(*m_driver, main));
    EXPECT_EQ(512000, w->m_repairDownloader->SpeedLimit());
    EXPECT_TRUE(m_services->server.Requests(kPackagePath).empty());
    EXPECT_FALSE(m_box.Exists(kLocalPackage));
    w->m_repairRunning = false;
}

// Every address of the package failing ends in the error pop-up with the reason, the
// continue button offered and the taskbar showing the error.
TEST_F(MainWindowInstallRoadTest, EveryAddressFailingShowsTheReasonAndOffersContinue)
{
    m_services->server.Route(kPackagePath,
                             [](const testsupport::TestHttpRequest&) { return testsupport::TextReply(404, "gone"); });
    m_services->server.Route(kBackupPath,
                             [](const testsupport::TestHttpRequest&) { return testsupport::TextReply(404, "gone"); });
    HWND main = OpenQueued();
    CGameLauncherWnd* w = Window();
    std::wstring title, message;
    AnswerPopUp(title, message);
    ASSERT_TRUE(m_driver->Click(main, L"btn_download"));
    ASSERT_TRUE(RunUntil([&] { return !message.empty(); }));
    EXPECT_EQ(L"Label name=\"lbTitle\" text=\"Download Failed\"", title);
    EXPECT_EQ(L"Label name=\"lbMsg\" text=\"Download failed due to network error : Download server error. (404)\"",
              message);
    EXPECT_EQ(std::vector<std::wstring>{L"btn_continuedownload"}, ShownMainButtons(*m_driver, main));
    EXPECT_TRUE(w->m_btnContinueDownload->IsEnabled());
    EXPECT_EQ(1, w->m_isIdle);
    TBPFLAG state = TBPF_NOPROGRESS;
    ASSERT_TRUE(Win32TaskbarProgress(main, &state, nullptr, nullptr));
    EXPECT_EQ(TBPF_ERROR, state);
    // The main address and then its backup were asked.
    EXPECT_FALSE(m_services->server.Requests(kPackagePath).empty());
    EXPECT_FALSE(m_services->server.Requests(kBackupPath).empty());
    EXPECT_FALSE(UnpackRequested());
    EXPECT_TRUE(IsWindow(main));
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
}

// The download's detail report: not at the start (the speed text is still "0Kb/s"), then
// from the 5-second timer while bytes flow, with what the window shows and the seconds
// the downloader counts (a job of a terabyte takes more than a day); none once the
// transfer stopped paused.
TEST_F(MainWindowInstallRoadTest, DetailReportComesFromTheTimerWhileTheTransferRuns)
{
    CPacedPackage paced;
    m_services->server.Route(kPackagePath, paced.Handler(m_content));
    HWND main = OpenQueued();
    CGameLauncherWnd* w = Window();
    w->m_downloader.SetJobTotal(1e12);
    const char* detail = "launcher_mainInterface.gameDownload_detail.api";
    const auto Reports = [&] { return OnlyIds(PostedEventIds(m_folder->Log()), {detail}).size(); };

    ASSERT_TRUE(m_driver->Click(main, L"btn_download"));
    EXPECT_EQ(0u, Reports());
    ASSERT_TRUE(WaitUntil([&] { return LocalSize() > 192 * 1024; }, 20000));
    m_driver->PumpUntilIdle(); // the progress reports so far
    std::wstring percent;
    ASSERT_TRUE(WaitUntil(
        [&] {
            m_driver->PumpUntilIdle();
            percent = w->m_labelPercent->GetText().c_str();
            return !percent.empty();
        },
        20000));
    m_driver->Advance(5000);
    EXPECT_EQ(1u, Reports());

    ASSERT_TRUE(m_driver->Click(main, L"btn_stopdownload"));
    ASSERT_TRUE(RunUntil([&] { return w->m_btnContinueDownload->IsEnabled(); }));
    m_driver->Advance(5000);
    EXPECT_EQ(1u, Reports()) << "the pause ends the reports";

    ASSERT_TRUE(WaitForEvents(m_collector, {detail}, 20000));
    const std::optional<CEventPost> post = FindEvent(EventPosts(m_collector), detail);
    ASSERT_TRUE(post.has_value());
    const Json::Value& params = post->extensions;
    EXPECT_EQ("", params["game_version"].asString()); // nothing installed yet
    const std::string speed = params["install_speed"].asString();
    EXPECT_EQ(speed.size() - 4, speed.find("Kb/s")) << speed;
    EXPECT_NE("0.00Kb/s", speed);
    EXPECT_EQ('%', params["install_rate"].asString().back());
    // About 1e12 bytes at about 128 KiB a second: months, in whole seconds.
    const std::string remain = params["time_remain"].asString();
    ASSERT_FALSE(remain.empty());
    EXPECT_EQ(std::string::npos, remain.find_first_not_of("0123456789")) << remain;
    EXPECT_GT(std::stod(remain), 25.0 * 3600) << remain;
    EXPECT_LT(std::stod(remain), 1e12) << remain;
    EXPECT_TRUE(params["cost"].isIntegral());
}

// The download click starts a first install behind the stop-download button, the update
// click an update behind the stop-update button; both leave the window busy.
TEST_F(MainWindowInstallRoadTest, DownloadAndUpdateClicksStartTheDownloadBehindTheirStopButton)
{
    m_services->server.ServeContent(kPackagePath, m_content);
    const struct {
        const wchar_t* click;
        const wchar_t* stopButton;
    } rows[] = {{L"btn_download", L"btn_stopdownload"}, {L"btn_updategame", L"btn_stopupdate"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.click));
        HWND main = OpenQueued();
        CGameLauncherWnd* w = Window();
        w->m_isIdle = 1;
        w->ShowStateButton(m_driver->Find(main, row.click));
        const long unpacksBefore = UnpackRequests();
        ASSERT_TRUE(m_driver->Click(main, row.click));
        EXPECT_EQ(std::vector<std::wstring>{row.stopButton}, ShownMainButtons(*m_driver, main));
        EXPECT_EQ(0, w->m_isIdle);
        ASSERT_TRUE(RunUntil([&] { return UnpackRequests() > unpacksBefore; }));
        EXPECT_TRUE(FinishWorkers(*m_driver));
        Reset();
    }
}

namespace {

// The messages waiting for hwnd, taken off its queue so that nothing they start runs.
std::vector<UINT> TakeQueuedMessages(HWND hwnd)
{
    std::vector<UINT> taken;
    MSG msg;
    while (PeekMessageW(&msg, hwnd, WM_USER, 0xFFFF, PM_REMOVE)) taken.push_back(msg.message);
    return taken;
}

// An internet-cafe installation, whose install decision remembers a button for the
// automatic click (the channel is read once per process).
class MainWindowCafeInstallRoadTest : public MainWindowInstallRoadTest {
protected:
    void SetUp() override
    {
        CRegistry().WriteString(L"SOFTWARE\\Yonder_VexaGameADInfo", L"adext_ad_params",
                                L"{\"pc_internet_channel\":\"1\"}");
        MainWindowInstallRoadTest::SetUp();
    }
};

} // namespace

// The install decision for a game that is installed, as the window takes it over: the
// one main button, the button the automatic click will press (never one remembered
// before), the settings it forgets and the messages that start the next step by themselves.
TEST_F(MainWindowCafeInstallRoadTest, InstalledGameDecisionReachesTheWindow)
{
    m_services->server.ServeContent(kPackagePath, m_content);
    const std::wstring versionFile = CGameCilentRuntime::GameVersionFilePath(kInstall);
    const std::wstring exe = std::wstring(kInstall) + L"Korvath.exe";
    const std::wstring records = GetFileMd5ListPath(L"2.0.0");
    const struct {
        const char* what;
        const wchar_t* installed;
        bool exeThere;
        const char* patchPath; // the package of the check; null when up to date
        const wchar_t* button;
        const wchar_t* autoButton; // null: none remembered
        bool updatePop;
        bool autoUpdate;
        const wchar_t* rememberedBefore = nullptr; // the button remembered before the decision
    } rows[] = {
        {"up to date with its files", L"2.0.0", true, nullptr, L"btn_startgame", L"btn_startgame", false, false},
        {"up to date, executable gone", L"2.0.0", false, nullptr, L"btn_download", L"btn_download", false, false},
        {"older, plain patch", L"1.0.0", true, "/packages/QARTEX_1.0.0_2.0.0.7z", L"btn_updategame", L"btn_updategame",
         true, false},
        {"older, patch that installs itself", L"1.0.0", true, "/packages/QARTEX_1.0.0_2.0.0_sdk_diff.7z",
         L"btn_updategame", nullptr, false, true},
        {"older, patch that installs itself, a button remembered", L"1.0.0", true,
         "/packages/QARTEX_1.0.0_2.0.0_sdk_diff.7z", L"btn_updategame", L"btn_startgame", false, true,
         L"btn_startgame"},
        {"older, plain patch, a button remembered", L"1.0.0", true, "/packages/QARTEX_1.0.0_2.0.0.7z",
         L"btn_updategame", L"btn_startgame", true, false, L"btn_startgame"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameSavePath = kInstall;
        runtime->m_gameVersion = row.installed;
        runtime->m_gamePackagePath = L"D:\\old\\package.7z";
        runtime->m_gamePackageMd5 = L"ABC";
        m_box.MakeDir(kInstall);
        runtime->WriteGameVersionFile(versionFile, row.installed);
        if (row.exeThere)
            m_box.WriteFile(exe, "MZ");
        else
            std::remove(m_box.LinuxPath(exe).c_str());
        WriteFileMd5List(records, {FileMd5Item{Https(lifecycletest::kFilesHost, kPackagePath), "x.7z", "ABC"}});
        HWND main = OpenWithAnswer();
        CGameLauncherWnd* w = Window();
        w->m_package = GamePackage();
        if (row.patchPath != nullptr) {
            w->m_package.url = Https(lifecycletest::kFilesHost, row.patchPath);
            w->m_package.kind = 1;
            w->m_package.size = 1234;
            w->m_package.isDiffUrl = std::string(row.patchPath).find("_sdk_diff") != std::string::npos;
        }
        w->m_updatePopPending = true;
        w->m_isIdle = 0;
        w->m_autoExecuteBtn = row.rememberedBefore ? m_driver->Find(main, row.rememberedBefore) : nullptr;
        TakeQueuedMessages(main);
        if (!row.exeThere) {
            // The reinstall's size comes from its worker, after the decision's messages.
            testsupport::TestHttpReply late;
            late.body = m_content;
            late.delayMs = 500;
            m_services->server.Script(kPackagePath, {late});
        }

        w->GetFilesMd52();
        const std::vector<UINT> posted = TakeQueuedMessages(main);
        EXPECT_EQ(std::vector<std::wstring>{row.button}, ShownMainButtons(*m_driver, main));
        EXPECT_TRUE(m_driver->Find(main, row.button)->IsEnabled());
        EXPECT_EQ(row.autoButton ? m_driver->Find(main, row.autoButton) : nullptr, w->m_autoExecuteBtn.load());
        EXPECT_EQ(1, w->m_isIdle);
        EXPECT_FALSE(w->m_labelCompareMd5->IsVisible());
        EXPECT_EQ(row.updatePop ? 1 : 0, std::count(posted.begin(), posted.end(), UINT(WM_SHOW_UPDATE_POP)));
        EXPECT_EQ(row.autoUpdate ? 1 : 0, std::count(posted.begin(), posted.end(), UINT(WM_AUTO_UPDATE_GAME)));
        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(UINT(WM_AUTO_EXECUTE), posted.back());
        const bool update = row.patchPath != nullptr;
        EXPECT_EQ(update ? 1 : 0, w->m_isUpdate);
        // An update forgets the package stored from earlier runs; nothing else does.
        EXPECT_EQ(update ? L"" : L"D:\\old\\package.7z", runtime->m_gamePackagePath);
        EXPECT_EQ(update ? L"" : L"ABC", runtime->m_gamePackageMd5);
        if (update) {
            EXPECT_EQ(std::vector<std::string>{w->m_package.url}, w->m_downloadQueue);
            EXPECT_EQ(1234, w->m_totalDownloadSize);
        }
        if (!row.exeThere) {
            // The install is forgotten and the full package offered again.
            EXPECT_EQ(L"", runtime->m_gameVersion);
            EXPECT_FALSE(m_box.Exists(versionFile));
            EXPECT_FALSE(IsFileExist(records.c_str()));
            EXPECT_EQ(L"Label name=\"lab_step\" text=\"Current Version: N/A Latest Version: 2.0.0\"",
                      ControlLine(*m_driver, main, L"lab_step"));
            EXPECT_TRUE(w->m_labelSpeed->IsVisible());
            EXPECT_EQ(L"", std::wstring(w->m_labelSpeed->GetText().c_str()));
            EXPECT_EQ(std::vector<std::string>{w->m_gameInfo.package_url}, w->m_downloadQueue);
            EXPECT_TRUE(FinishWorkers(*m_driver));
            EXPECT_EQ(static_cast<double>(m_content.size()), w->m_totalDownloadSize);
            EXPECT_EQ(static_cast<double>(m_content.size()), w->m_package.size);
        } else {
            EXPECT_EQ(row.installed, runtime->m_gameVersion);
            EXPECT_TRUE(IsFileExist(records.c_str()));
        }
        Reset();
    }
}

// The reinstall asks the full package's size of a server that takes the request and never
// answers: the decision returns at once, the window goes on handling its messages, and the
// close ends the query without a result reaching the window.
TEST_F(MainWindowInstallRoadTest, WindowStaysResponsiveWhileTheReinstallAsksTheSize)
{
    testsupport::TestHttpReply silent;
    silent.delayMs = -1;
    m_services->server.Script(kPackagePath, {silent});
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_gameSavePath = kInstall;
    runtime->m_gameVersion = L"2.0.0";
    m_box.MakeDir(kInstall);
    runtime->WriteGameVersionFile(CGameCilentRuntime::GameVersionFilePath(kInstall), L"2.0.0");
    HWND main = OpenWithAnswer();
    CGameLauncherWnd* w = Window();
    w->m_package = GamePackage();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_driver->PostAndPump(main, WM_LOCAL_MD5_READY));
    const double decided = w->m_totalDownloadSize; // the answer's size, until the server's
    ASSERT_TRUE(m_services->server.WaitForRequests(1, 20000));
    // A message posted now is handled at once, the size query still under way.
    const auto posted = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_driver->PostAndPump(main, WM_PLAY_BUTTON_ENABLE, 1));
    const double handledMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted).count();
    EXPECT_LT(handledMs, 100.0);
    EXPECT_LT(std::chrono::duration<double>(posted - start).count(), 1.0);
    EXPECT_EQ(std::vector<std::wstring>{L"btn_download"}, ShownMainButtons(*m_driver, main));
    const std::vector<std::string> running = CWorkerRegistry::Instance().Running();
    EXPECT_NE(running.end(), std::find(running.begin(), running.end(), "reinstall size query"));

    w->StopWorkers();
    EXPECT_TRUE(FinishWorkers(*m_driver, 2000));
    EXPECT_EQ(decided, w->m_totalDownloadSize); // the stopped query stored nothing
}

// Both hashing workers of the road share the window's one stop flag: once the close has
// set it, neither tells the window anything, and the close is what sets it.
TEST_F(MainWindowInstallRoadTest, HashingStoppedByTheCloseTellsTheWindowNothing)
{
    CGameCilentRuntime::GetInstance()->m_gameSavePath = kInstall;
    m_box.WriteFile(kLocalPackage, m_content);
    HWND main = OpenWithAnswer();
    CGameLauncherWnd* w = Window();
    auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());
    EXPECT_FALSE(w->m_hashStop.load());
    w->m_hashStop = true;
    w->CompareGameVersion();
    // The download's success starts the verification's hashing.
    w->m_downloadQueue = {w->m_package.url};
    w->m_currentDownloadUrl = Utf8ToWString(w->m_package.url);
    m_driver->PostAndPump(main, WM_GAME_DOWNLOAD_SUCCESS);
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(1, messages->Count(WM_GAME_DOWNLOAD_SUCCESS));
    EXPECT_EQ(0, messages->Count(WM_LOCAL_MD5_READY));
    EXPECT_EQ(0, messages->Count(WM_PACKAGE_MD5_READY));
    EXPECT_EQ(0, UnpackRequests());
    messages.reset();

    w->m_hashStop = false;
    m_driver->PostAndPump(main, WM_CLOSE, 1);
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_TRUE(w->m_hashStop.load());
}
