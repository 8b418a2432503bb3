/*
 * Drives the main launcher window through the unpack stage of a game install inside a sandbox
 * folder, using real 7z archives packed by 7zz from generated trees. The fixture points the shared
 * runtime at the sandbox install folder with no game version, and saves and restores the speed
 * limit. OpenWithAnswer then fills the window's game info as if the service had answered version
 * 2.0.0 with one package. Each test either clicks download or seeds the unpack queue and calls
 * UncompressGame itself, then waits on worker results with RunUntil. It checks the installed tree,
 * the enciphered records file, the buttons, the posted messages and the status events that
 * Statuses collects.
 */
#include "GameData.h"
#include "LifecycleTestKit.h"
#include "MainWindowProbe.h"
#include "PackageTestKit.h"
#include "StringUtil.h"
#include "runtime/CGameCilentRuntime.h"

#include <UiRecorders.h>
#include <WinFirewall.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

using namespace DuiLib;

using lifecycletest::Https;

namespace {

// The server path the package is served at; OpenWithAnswer builds the package URL from it on the
// files host.
const char kPackagePath[] = "/packages/QARTEX_2.0.0.7z";
using lifecycletest::kInstall;
// Where a downloaded package lands in the install folder. Most tests pack their archives straight
// to this path, and the records' name field holds this Windows path in UTF-8.
const wchar_t kLocalPackage[] = L"D:\\Games\\QARTEX Game\\QARTEX_2.0.0.7z";

// The main window over an install folder in the sandbox, with game packages made by 7zz.
class MainWindowUnpackTest : public CMainWindowStateTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, and the runtime fields are set after it.
        CMainWindowStateTest::SetUp();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameSavePath = kInstall;
        // The version starts empty so that a finished unpack shows up as it becoming 2.0.0. The
        // damaged-package test checks that it stays empty.
        runtime->m_gameVersion.clear();
        runtime->m_reserveGameSwitch = 0;
        // The runtime outlives the test, so the speed limit is saved here and put back in
        // TearDown.
        m_savedSpeedLimit = runtime->m_speedLimit;
        runtime->m_speedLimit.clear();
        // Source trees live beside the install folder, not in it, so the unpacked tree can be
        // compared with them file by file.
        m_source = m_box.Root() + "/source";
    }
    void TearDown() override
    {
        // Workers still running are waited for before the base TearDown, and a failure to finish
        // counts as a failed expectation. This is skipped when there is no driver.
        if (m_driver) EXPECT_TRUE(FinishWorkers(*m_driver));
        CGameCilentRuntime::GetInstance()->m_speedLimit = m_savedSpeedLimit;
        CMainWindowStateTest::TearDown();
    }

    // Maps a Windows path in the sandbox to the Linux path that 7zz and the file helpers work on.
    std::string Linux(const std::wstring& path) const { return m_box.LinuxPath(path); }

    // The window with the answer of version 2.0.0 whose one package is at kPackagePath.
    HWND OpenWithAnswer(const std::string& packageBytes)
    {
        HWND main = Open();
        GameInfo& info = Window()->m_gameInfo;
        info.game_version = "2.0.0";
        info.game_exe = "Korvath.exe";
        info.package_url = Https(lifecycletest::kFilesHost, kPackagePath);
        // The MD5 and size come from the very bytes that are served or written, so the window's
        // own check of the package agrees with them.
        info.package_md5 = lifecycletest::OwnMd5HexUpper(packageBytes);
        info.package_size = std::to_string(packageBytes.size());
        info.package_uncompress_size = "1000";
        Window()->m_package = ChooseGamePackage(info, L"");
        // The chosen package's size is set from the byte count, e.g. 65536.0 for the 64 KiB of the
        // damaged test.
        Window()->m_package.size = static_cast<double>(packageBytes.size());
        return main;
    }

    // Checks done before each round and once more after the last. Each round waits up to 20000 ms
    // for workers, so a condition met after two rounds returns true after two waits.
    bool RunUntil(const std::function<bool()>& done, int rounds = 200)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            FinishWorkers(*m_driver, 20000);
        }
        return done();
    }

    // The status numbers the window reported, in the order they reached the collector.
    std::vector<int> Statuses(const std::string& onlyWithText = "")
    {
        std::vector<int> statuses;
        for (const CEventPost& post : EventPosts(m_collector)) {
            if (post.eventId != "launcher_mainInterface.0.show") continue;
            // With a text given, only show events whose status_msg equals it are kept. For
            // example, the damaged test asks for the "code=12" failure text and expects exactly
            // {12}.
            if (!onlyWithText.empty() && post.extensions["status_msg"].asString() != onlyWithText) continue;
            statuses.push_back(post.extensions["status"].asInt());
        }
        return statuses;
    }

    std::string m_source;
    std::wstring m_savedSpeedLimit;
};

} // namespace

// The road from the download click on: the package built with 7zz is fetched, verified and
// unpacked through the real 7z.so with nothing but the window's own steps.
TEST_F(MainWindowUnpackTest, DownloadedPackageIsUnpackedRecordedAndOffersPlay)
{
    packagetest::MakeGameTree(m_source, 1024);
    const std::string archive = m_box.Root() + "/package.7z";
    packagetest::PackTree(m_source, archive);
    const std::string bytes = packagetest::ReadBytes(archive);
    lifecycletest::CServiceServer services;
    // A local service server answers kPackagePath with the archive's bytes, so the download goes
    // over the window's real fetch.
    services.server.ServeContent(kPackagePath, bytes);
    HWND main = OpenWithAnswer(bytes);
    CGameLauncherWnd* w = Window();
    // Only the package URL is queued and the download button shown, as after a check that found a
    // package to fetch.
    w->m_downloadQueue = {w->m_package.url};
    w->ShowStateButton(w->m_btnDownload);
    std::vector<int> overall;
    bool playEnabledEarly = false;
    // At every WM_UNCOMPRESS_PROGRESS this records the overall unpack percent, and whether play
    // was already enabled at any of those points.
    CEachMessage watch(w->GetPaintManager(), [&](UINT message, WPARAM) {
        if (message == WM_UNCOMPRESS_PROGRESS) {
            overall.push_back(w->m_uncompressProgress->GetValue());
            playEnabledEarly = playEnabledEarly || w->m_btnStartGame->IsEnabled();
        }
    });
    // Held in a unique_ptr and reset at the test's end, so the log is gone before the fixture's
    // TearDown runs.
    auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());

    ASSERT_TRUE(m_driver->Click(main, L"btn_download"));
    // WM_AUTO_EXECUTE ends the road here. The FinishWorkers after it lets workers still running
    // finish before any file is read.
    ASSERT_TRUE(RunUntil([&] { return messages->Count(WM_AUTO_EXECUTE) > 0; }));
    FinishWorkers(*m_driver);

    // The tree is the source's, the package is gone.
    EXPECT_FALSE(m_box.Exists(kLocalPackage));
    // The launcher's own file beside the game is its version file.
    std::map<std::string, std::string> installed = packagetest::ReadTree(Linux(kInstall));
    // erase returns 1 only if the version file exists. With it removed, the rest must equal the
    // source tree exactly.
    EXPECT_EQ(1u, installed.erase("QARTEX_config.ini"));
    EXPECT_TRUE(packagetest::ReadTree(m_source) == installed) << packagetest::TreeNames(installed);
    // One record, of this package, in the records of version 2.0.0.
    const std::wstring recordsPath = GetFileMd5ListPath(L"2.0.0");
    const std::vector<std::string> lines = packagetest::RecordLines(m_box.ReadFile(recordsPath));
    ASSERT_EQ(1u, lines.size());
    // Each line of the records file is one enciphered JSON object, read back with the test key. It
    // must hold just the keys md5, name and strurl.
    const Json::Value record = packagetest::DecipherRecordLine(lines[0], kLauncherTestAesKey);
    ASSERT_TRUE(record.isObject()) << lines[0];
    EXPECT_EQ((std::vector<std::string>{"md5", "name", "strurl"}), record.getMemberNames());
    EXPECT_EQ(w->m_package.url, record["strurl"].asString());
    EXPECT_EQ(lifecycletest::OwnMd5HexUpper(bytes), record["md5"].asString());
    EXPECT_EQ(WStringToUtf8(kLocalPackage), record["name"].asString());
    ASSERT_EQ(1u, w->m_unpackRecords.size());
    // The version in the settings and in the game's own configuration file.
    EXPECT_EQ(L"2.0.0", CGameCilentRuntime::GetInstance()->m_gameVersion);
    const std::string config = m_box.ReadFile(std::wstring(kInstall) + L"QARTEX_config.ini");
    EXPECT_NE(std::string::npos, config.find("gameversion=2.0.0")) << config;
    // Play is offered, enabled, and only now.
    EXPECT_EQ(std::vector<std::wstring>{L"btn_startgame"}, ShownMainButtons(*m_driver, main));
    EXPECT_TRUE(w->m_btnStartGame->IsEnabled());
    EXPECT_FALSE(playEnabledEarly);
    EXPECT_FALSE(w->m_uncompressProgress->IsVisible());
    EXPECT_FALSE(w->m_labelUncompress->IsVisible());
    EXPECT_FALSE(w->m_downProgress->IsVisible());
    EXPECT_EQ(L"Label name=\"lab_step\" text=\"Current Version: 2.0.0 Latest Version: 2.0.0\"",
              ControlLine(*m_driver, main, L"lab_step"));
    EXPECT_EQ(1, w->m_isIdle);
    // The window flashed exactly once over the whole road.
    EXPECT_EQ(1, UiFlashCount(main));
    ASSERT_FALSE(overall.empty());
    EXPECT_EQ(100, overall.back());
    EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end()));
    EXPECT_EQ(0, messages->Count(WM_UNCOMPRESS_FAILED));
    // Unpacked (11), then play (3), each once.
    ASSERT_TRUE(WaitUntil([&] { return Statuses().size() >= 2 && Statuses().back() == 3; }, 20000));
    const std::vector<int> statuses = Statuses();
    EXPECT_EQ(1, std::count(statuses.begin(), statuses.end(), 11));
    EXPECT_EQ(1, std::count(statuses.begin(), statuses.end(), 3));
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    messages.reset();
}

// Two queued packages: the second one's own address goes into its record, the overall
// percent reaches 100 only with it, and only then is play enabled.
TEST_F(MainWindowUnpackTest, TwoQueuedPackagesAreRecordedEachWithItsOwnAddress)
{
    const std::wstring secondPackage = std::wstring(kInstall) + L"QARTEX_2.0.0_part2.7z";
    packagetest::MakeGameTree(m_source + "/one", 256, 1);
    // The two trees are made with different last arguments, so the two archives differ; the md5
    // check at the end relies on that.
    packagetest::MakeGameTree(m_source + "/two", 256, 2);
    packagetest::PackTree(m_source + "/one", Linux(kLocalPackage));
    packagetest::PackTree(m_source + "/two", Linux(secondPackage));
    const std::string firstBytes = m_box.ReadFile(kLocalPackage);
    HWND main = OpenWithAnswer(firstBytes);
    CGameLauncherWnd* w = Window();
    const std::string secondUrl = Https(lifecycletest::kFilesHost, "/packages/QARTEX_2.0.0_part2.7z");
    // Downloaded URLs are listed in the same order as the unpack queue, so the second package's
    // record must take the second URL.
    w->m_downloadedUrls = {w->m_package.url, secondUrl};
    w->m_unpackQueue = {kLocalPackage, secondPackage};
    w->m_packageCount = 2;
    w->m_unpackedCount = 0;
    // Play is shown but disabled and the unpack bar is visible, as the window leaves them after a
    // download.
    w->m_btnStartGame->SetEnabled(false);
    w->ShowStateButton(w->m_btnStartGame);
    w->m_uncompressProgress->SetVisible(true);
    std::vector<int> overall;
    std::vector<bool> enabledAtProgress;
    CEachMessage watch(w->GetPaintManager(), [&](UINT message, WPARAM) {
        if (message != WM_UNCOMPRESS_PROGRESS) return;
        overall.push_back(w->m_uncompressProgress->GetValue());
        enabledAtProgress.push_back(w->m_btnStartGame->IsEnabled());
    });
    auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());

    // Called directly, with no download, on the two packages already in the install folder.
    w->UncompressGame();
    ASSERT_TRUE(RunUntil([&] { return messages->Count(WM_AUTO_EXECUTE) > 0; }));

    EXPECT_EQ(2, messages->Count(WM_UNCOMPRESS_SUCCESS));
    EXPECT_FALSE(m_box.Exists(kLocalPackage));
    EXPECT_FALSE(m_box.Exists(secondPackage));
    EXPECT_EQ(1, w->m_unpackedCount);
    // Across both packages the percent never falls and reaches 100 exactly once. Play is disabled
    // at every progress report and enabled only afterwards.
    ASSERT_FALSE(overall.empty());
    EXPECT_EQ(100, overall.back());
    EXPECT_EQ(1, std::count(overall.begin(), overall.end(), 100));
    EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end()));
    EXPECT_EQ(0, std::count(enabledAtProgress.begin(), enabledAtProgress.end(), true));
    EXPECT_TRUE(w->m_btnStartGame->IsEnabled());

    const std::vector<std::string> lines = packagetest::RecordLines(m_box.ReadFile(GetFileMd5ListPath(L"2.0.0")));
    ASSERT_EQ(2u, lines.size());
    const Json::Value first = packagetest::DecipherRecordLine(lines[0], kLauncherTestAesKey);
    const Json::Value second = packagetest::DecipherRecordLine(lines[1], kLauncherTestAesKey);
    EXPECT_EQ(w->m_package.url, first["strurl"].asString());
    EXPECT_EQ(WStringToUtf8(kLocalPackage), first["name"].asString());
    EXPECT_EQ(lifecycletest::OwnMd5HexUpper(firstBytes), first["md5"].asString());
    // Not the current package's record a second time.
    EXPECT_EQ(secondUrl, second["strurl"].asString());
    EXPECT_EQ(WStringToUtf8(secondPackage), second["name"].asString());
    EXPECT_NE(first["md5"].asString(), second["md5"].asString());
    messages.reset();
}

TEST_F(MainWindowUnpackTest, DamagedPackageReportsCode12KeepsTheFileAndClosesAfterThePopUp)
{
    // The local package holds 64 KiB from PackageBytes instead of a packed tree, so the unpack
    // fails on it.
    const std::string damaged = lifecycletest::PackageBytes(64 * 1024, 9);
    m_box.WriteFile(kLocalPackage, damaged);
    HWND main = OpenWithAnswer(damaged);
    CGameLauncherWnd* w = Window();
    w->m_unpackQueue = {kLocalPackage};
    w->m_packageCount = 1;
    std::wstring message;
    // The failure pop-up is answered by reading its message label and clicking OK. A non-empty
    // message is half of what RunUntil waits for.
    m_driver->AnswerNextModal([&](HWND popup) {
        message = ControlLine(*m_driver, popup, L"lbMsg");
        return m_driver->Click(popup, L"btnOk");
    });
    auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());
    w->UncompressGame();
    ASSERT_TRUE(RunUntil([&] { return messages->Count(WM_UNCOMPRESS_FAILED) > 0 && !message.empty(); }));

    EXPECT_EQ(0, messages->Count(WM_UNCOMPRESS_SUCCESS));
    // The package is kept byte for byte, no record is written and no version is set.
    EXPECT_EQ(damaged, m_box.ReadFile(kLocalPackage));
    EXPECT_TRUE(w->m_unpackRecords.empty());
    EXPECT_EQ(L"", CGameCilentRuntime::GetInstance()->m_gameVersion);
    EXPECT_EQ(L"Label name=\"lbMsg\" text=\"Failed to install the game files. Please try again.\"", message);
    // After the OK the window closes, and the failed package is still in its unpack queue.
    ASSERT_TRUE(RunUntil([&] { return !IsWindow(main); }));
    EXPECT_EQ(std::vector<std::wstring>{kLocalPackage}, w->m_unpackQueue);
    const std::string failure =
        FormatString("compress file failed: %s,code=%d", WStringToUtf8(kLocalPackage).c_str(), 12);
    // The status filtered by the failure text, with the UTF-8 path and code 12, must be exactly
    // one report of 12.
    EXPECT_TRUE(WaitUntil([&] { return Statuses(failure) == std::vector<int>{12}; }, 20000));
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    messages.reset();
}

// The close's cancel during the unpack: the worker ends without the failure message, so
// no pop-up comes and the package stays.
TEST_F(MainWindowUnpackTest, CancelledUnpackPostsNoFailure)
{
    packagetest::MakeGameTree(m_source, 512);
    packagetest::PackTree(m_source, Linux(kLocalPackage));
    const std::string bytes = m_box.ReadFile(kLocalPackage);
    OpenWithAnswer(bytes);
    CGameLauncherWnd* w = Window();
    w->m_unpackQueue = {kLocalPackage};
    w->m_packageCount = 1;
    auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());
    // Set before UncompressGame, so the worker sees the cancel before any progress report and
    // posts neither success nor failure.
    w->m_unpackCancel = 1; // as the close sets it, before the first progress report
    w->UncompressGame();
    ASSERT_TRUE(FinishWorkers(*m_driver));
    // The pump after FinishWorkers handles anything the worker posted before the messages are
    // counted.
    m_driver->PumpUntilIdle();

    EXPECT_EQ(0, messages->Count(WM_UNCOMPRESS_FAILED));
    EXPECT_EQ(0, messages->Count(WM_UNCOMPRESS_SUCCESS));
    EXPECT_EQ(bytes, m_box.ReadFile(kLocalPackage));
    // The cancel's own log line is written instead of a pop-up.
    EXPECT_TRUE(m_folder->LogHas("解压失败:用户手动触发"));
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    // No status report carries the code 13 failure text for this package.
    EXPECT_TRUE(
        Statuses(FormatString("compress file failed: %s,code=%d", WStringToUtf8(kLocalPackage).c_str(), 13)).empty());
    messages.reset();
}

// The firewall rules of the installed game are asked for on a worker: while the rule
// store is busy, the window still finishes the install and goes on handling its messages.
TEST_F(MainWindowUnpackTest, FirewallRulesAreAskedForOffTheWindowsThread)
{
    // The elevated override makes the install add firewall rules. It is reset with -1 at the
    // test's end.
    Win32SetElevatedOverride(1);
    Win32FirewallClear();
    // The fourth reported rule points at an exe in this folder inside the install folder.
    m_box.MakeDir(std::wstring(kInstall) + L"VEXAPlatform64");
    packagetest::MakeGameTree(m_source, 64);
    packagetest::PackTree(m_source, Linux(kLocalPackage));
    OpenWithAnswer(m_box.ReadFile(kLocalPackage));
    CGameLauncherWnd* w = Window();
    w->m_unpackQueue = {kLocalPackage};
    w->m_packageCount = 1;
    auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());

    // The store's own lock, held as another process changing the rules would hold it.
    const std::string store = std::string(std::getenv("XDG_CONFIG_HOME")) + "/win32-firewall";
    ::mkdir(store.c_str(), 0700);
    // An exclusive flock on the store's lock file keeps the rule store busy until it is closed
    // below.
    const int lock = ::open((store + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(0, ::flock(lock, LOCK_EX));
    w->UncompressGame();
    // The window is pumped while the lock is held, so reaching WM_AUTO_EXECUTE shows the install
    // ends without waiting for the store.
    const bool finished = WaitUntil(
        [&] {
            m_driver->PumpUntilIdle();
            return messages->Count(WM_AUTO_EXECUTE) > 0;
        },
        20000);
    // Taken before the lock is released, so the blocked firewall worker must still be listed as
    // running.
    const std::vector<std::string> running = CWorkerRegistry::Instance().Running();
    ::close(lock);
    ASSERT_TRUE(finished);
    EXPECT_NE(running.end(), std::find(running.begin(), running.end(), "game firewall"));
    EXPECT_TRUE(w->m_btnStartGame->IsEnabled());

    // Once the lock is gone the worker finishes: 8 rules are added, and one event reports 4 rule
    // entries.
    ASSERT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(8u, Win32FirewallRules().size());
    ASSERT_TRUE(WaitForEvents(m_collector, {"launcher.add_filewall.api"}, 20000));
    const std::optional<CEventPost> post = FindEvent(EventPosts(m_collector), "launcher.add_filewall.api");
    ASSERT_TRUE(post.has_value());
    ASSERT_EQ(4u, post->extensions.size());
    EXPECT_EQ("QARTEX_Game", post->extensions[0]["ruleName"].asString());
    EXPECT_EQ("D:\\Games\\QARTEX Game\\Korvath.exe", post->extensions[0]["exepath"].asString());
    EXPECT_EQ("D:\\Games\\QARTEX Game\\VEXAPlatform64\\Wrenlow.exe", post->extensions[3]["exePath"].asString());
    messages.reset();
    Win32FirewallClear();
    Win32SetElevatedOverride(-1);
}
