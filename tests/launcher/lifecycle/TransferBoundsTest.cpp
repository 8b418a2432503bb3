// Every transfer of the launcher against a server that accepts and never answers, one
// that drips its answer a byte a second, and a name lookup that never ends: each ends
// within its bound with its failure path, and a stop or the launcher's close ends it
// within a second. The bounds are the transport's own settings, shortened here, and the
// rows run side by side, so the table costs a few seconds however long it grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../common/http/HttpTestFixtures.h"
#include "CNetTryHelp.h"
#include "runtime/CGameCilentRuntime.h"
#include "GameData.h"
#include "InstallState.h"
#include "LauncherInfo.h"
#include "LauncherUpdate.h"
#include "LifecycleMessages.h"
#include "NetTryEvents.h"
#include "PackageDownload.h"
#include "PayPicture.h"
#include "PictureCache.h"
#include "RepairCheck.h"
#include "RepairDownload.h"
#include "StalledLookup.h"
#include "StringUtil.h"
#include "VersionCheck.h"
#include "http/CCurlHelper.h"
#include "http/CurlTransport.h"
#include "http/HttpPost.h"
#include "http/UrlDownloaderCURL.h"
#include "https/CTestHttpServer.h"
#include "probes/CNetTryWorkerBase.h"
#include "tcp/CTcpListener.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStallHost = "stall.transfer.test";
constexpr const char* kDripHost = "drip.transfer.test";
// Each row's own name under this domain, whose lookup hangs until the test ends.
constexpr const char* kLookupHost = stalledlookup::kStalledLookupDomain;
// Long enough that every row reaches its lookup on a loaded machine.
constexpr int kReachLookupMs = 20000;
// How long the rows may still run after their stop or their bound before the hanging
// lookups are let go, so that a transfer that waits for its lookup fails its row rather
// than hanging the test.
constexpr int kLookupGraceMs = 10000;
// The transport's bounds for the test: connect within 1 s, abort after 1 s below the
// shared rate (16 bytes a second; the drip sends 1).
constexpr long kBoundSeconds = 1;
// How often libcurl measures a transfer's speed for the low-speed abort.
constexpr double kSpeedCheckSeconds = 1;
// What a probe adds after a failed attempt.
constexpr double kProbePauseSeconds = 1;

// Where and how one row runs.
struct RowEnv {
    std::string host;   // the server's host name (the row's own name for a hanging lookup)
    std::string base;   // "https://host/<row>/"
    std::string direct; // the same server by its loopback address, for transfers without the host mapping
                        // (by the row's name too for a hanging lookup)
    std::wstring folder;
    const std::atomic<bool>* stop = nullptr; // the row's own stop
};

// What a row saw: whether the operation took its failure path, and how.
struct RowOutcome {
    bool failurePath = false;
    bool stopped = false; // it ended as stopped (no failure shown)
    std::string detail;
};

struct TransferRow {
    const char* operation;
    const char* startedBy;
    // Transfers it makes at most, each ended by a bound; and its own waits.
    int transfers;
    double ownWaitsSeconds;
    // The row's own stop ends the transfer under way (not only the next one).
    bool ownStopEndsTransfer;
    std::function<RowOutcome(const RowEnv&)> run;

    // A connect time-out ends a transfer on the silent server; the low-speed abort on the
    // dripping one, which libcurl measures once a second, so up to a second later.
    double BoundSeconds(bool drip) const
    {
        return transfers * (static_cast<double>(kBoundSeconds) + (drip ? kSpeedCheckSeconds : 0)) + ownWaitsSeconds;
    }
};

GameInfo PackageAnswer(const RowEnv& env)
{
    GameInfo info;
    info.game_version = "2.0.0";
    info.package_url = env.base + "game.7z";
    info.package_url_backup = env.base + "backup/game.7z";
    info.package_size = "1000";
    info.package_md5 = "00112233445566778899aabbccddeeff";
    info.config_url = env.base + "version_files.json";
    info.config_url_backup = env.base + "backup/version_files.json";
    return info;
}

// The update dialog's stop query on its downloader.
struct StopQuery {
    const std::atomic<bool>* stop;
    bool IsStopped() { return stop->load(); }
};

RowOutcome NetTryProbe(const RowEnv& env, int protocol, const std::string& address)
{
    FNetTryTarget target;
    target.address = address;
    target.protocol = protocol;
    std::unique_ptr<CNetTryWorkerBase> worker = CreateNetTryWorker(target, false);
    std::string reported;
    worker->m_report = [&reported](std::string name, FNetTryResult, int) { reported = name; };
    worker->SetStopFlag(env.stop);
    const FNetTryResult result = worker->DoTry();
    RowOutcome outcome;
    outcome.failurePath = result.result == 0 && reported.find("_Error") != std::string::npos;
    outcome.stopped = result.status_code == CURLE_ABORTED_BY_CALLBACK;
    outcome.detail = reported + " " + result.error_msg;
    return outcome;
}

// The diagnosis events posted while the table runs, by id.
class CNetTryEventLog {
public:
    void Add(const std::wstring& eventId)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_ids.push_back(eventId);
    }
    bool Has(const std::wstring& eventId) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::find(m_ids.begin(), m_ids.end(), eventId) != m_ids.end();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_ids;
};
CNetTryEventLog g_netTryEvents;

// The repair download of one listed file, as the main window starts it, ended at its
// failed item, or by the row's stop as the main window's close ends the pool.
RowOutcome RepairFileDownload(const RowEnv& env)
{
    std::mutex lock;
    std::condition_variable changed;
    UINT end = 0;
    auto reporter = std::make_shared<CRepairReporter>([&](UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_REPAIR_SIZE_TEXT) delete reinterpret_cast<std::wstring*>(wParam);
        if (message == WM_REPAIR_ITEM_FAILED || message == WM_REPAIR_RESULT) {
            std::lock_guard<std::mutex> hold(lock);
            end = message;
            changed.notify_all();
        }
        return true;
    });
    VersionFileInfo file;
    file.file = "data/a.pak";
    file.url = env.direct + "data/a.pak";
    file.backupUrl = env.direct + "backup/data/a.pak";
    file.md5 = "00112233445566778899AABBCCDDEEFF";
    file.size = 1000;
    file.localPath = WStringToUtf8(env.folder) + "a.pak";
    std::shared_ptr<CMultiDownloader> holder;
    std::shared_ptr<CMultiDownloader> pool = RepairPool(holder);
    StartRepairDownload(*pool, {file}, reporter, L"");
    RowOutcome outcome;
    {
        std::unique_lock<std::mutex> hold(lock);
        while (end == 0 && !env.stop->load()) changed.wait_for(hold, std::chrono::milliseconds(10));
        outcome.failurePath = end == WM_REPAIR_ITEM_FAILED;
        outcome.stopped = end == 0;
    }
    // What the main window's close does with the pool; the row ends when it returns.
    pool->Stop();
    pool->queue->Stop();
    pool->queue.reset();
    return outcome;
}

std::vector<TransferRow> Rows()
{
    std::vector<TransferRow> rows;
    rows.push_back({"size query of the game package and its backup", "game-data worker (RunGameData)", 2, 0, true,
                    [](const RowEnv& env) {
                        GameDataRequest request;
                        request.gameInfo = PackageAnswer(env);
                        request.stop = env.stop;
                        const GameDataResult result = RunGameData(request);
                        RowOutcome outcome;
                        outcome.stopped = result.windowGone;
                        // Both queries failed: their events, and the answer's size.
                        outcome.failurePath = !result.windowGone && !result.sizeFromServer &&
                                              result.package.size == 1000 && result.sizeQueries.size() == 2;
                        return outcome;
                    }});
    rows.push_back({"reinstall's size query of the full package", "reinstall size worker (QueryReinstallSize)", 2, 0,
                    true, [](const RowEnv& env) {
                        const GameInfo info = PackageAnswer(env);
                        const GamePackage package = ChooseGamePackage(info, std::wstring());
                        const ReinstallSizeResult result = QueryReinstallSize(info, package, 1, env.stop);
                        return RowOutcome{!result.stopped && !result.sizeFromServer && result.size == 1000 &&
                                              result.steps.size() == 2,
                                          result.stopped, ""};
                    }});
    rows.push_back({"repair's version file, main and backup address", "repair worker (RunRepairCheck)", 2, 0, true,
                    [](const RowEnv& env) {
                        RepairCheckRequest request;
                        request.installPath = env.folder;
                        request.gameInfo = PackageAnswer(env);
                        request.stop = env.stop;
                        const RepairCheckResult result = RunRepairCheck(request);
                        return RowOutcome{result.configFailed, result.stopped, ""};
                    }});
    rows.push_back({"news picture", "news worker (DownloadReplacing)", 1, 0, false, [](const RowEnv& env) {
                        const int rc = DownloadReplacing(env.base + "banner.png", env.folder + L"banner.png");
                        return RowOutcome{rc != 0 && rc != CURLE_ABORTED_BY_CALLBACK, rc == CURLE_ABORTED_BY_CALLBACK,
                                          std::to_string(rc)};
                    }});
    rows.push_back(
        {"background picture", "background worker (RunBackgroundDownload)", 1, 0, false, [](const RowEnv& env) {
             BackgroundRequest request;
             request.url = env.base + "bg.png";
             request.folder = env.folder;
             const BackgroundResult result = RunBackgroundDownload(request);
             const bool stopped = result.transfer == CURLE_ABORTED_BY_CALLBACK;
             return RowOutcome{!result.replaced && result.transfer != 0 && !stopped, stopped, ""};
         }});
    rows.push_back(
        {"payment picture, two attempts", "payment-picture worker (RunPayPicture)", 2, 0, false, [](const RowEnv& env) {
             WebPayInfo webPay;
             webPay.imgUrl = env.base + "pay.png";
             webPay.md5 = "00112233445566778899aabbccddeeff";
             // The message still follows; the handler finds no good picture.
             const bool posts = RunPayPicture(env.folder, webPay);
             return RowOutcome{posts, false, ""};
         }});
    rows.push_back({"game package: size query, transfer, backup", "download worker (RunPackageDownload)", 3, 0, true,
                    [](const RowEnv& env) {
                        UrlDownloaderCURL downloader;
                        std::atomic<int> paused{0};
                        // The pause button: the row's stop sets the pause flag.
                        std::atomic<bool> done{false};
                        std::thread watch([&] {
                            while (!done.load()) {
                                if (env.stop->load()) paused = 1;
                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                            }
                        });
                        CPackageTransferHooks hooks(&paused, nullptr);
                        hooks.Bind(downloader);
                        PackageDownloadRequest request;
                        request.downloader = &downloader;
                        GamePackage package;
                        package.url = env.base + "game.7z";
                        package.backupUrls.push_back(env.base + "backup/game.7z");
                        request.package = package;
                        request.currentDownloadUrl = Utf8ToWString(package.url);
                        request.installPath = env.folder;
                        request.sleep = [](unsigned) {};
                        request.saveSettings = [] {};
                        const PackageDownloadResult result = RunPackageDownload(request);
                        done = true;
                        watch.join();
                        RowOutcome outcome;
                        outcome.stopped = result.outcome == PackageDownloadOutcome::Paused;
                        outcome.failurePath = result.outcome == PackageDownloadOutcome::Failed && result.setErrorText &&
                                              !result.errorText.empty();
                        outcome.detail = WStringToUtf8(result.errorText);
                        return outcome;
                    }});
    rows.push_back({"launcher installer, two addresses, two passes", "update dialog's worker (RunInstallerDownload)", 4,
                    0, true, [](const RowEnv& env) {
                        UrlDownloaderCURL downloader;
                        StopQuery query{env.stop};
                        downloader.SetStopCheck(&query, &StopQuery::IsStopped);
                        InstallerDownloadRequest request;
                        request.downloader = &downloader;
                        request.urls = {env.base + "setup.exe", env.base + "backup/setup.exe"};
                        request.md5 = "00112233445566778899aabbccddeeff";
                        request.tempFolder = env.folder;
                        request.stop = env.stop;
                        request.sleep = [](unsigned) {};
                        const InstallerDownloadResult result = RunInstallerDownload(request);
                        RowOutcome outcome;
                        outcome.stopped = result.outcome == InstallerDownloadOutcome::Stopped;
                        outcome.failurePath =
                            result.outcome == InstallerDownloadOutcome::Failed && !result.errorText.empty();
                        outcome.detail = WStringToUtf8(result.errorText);
                        return outcome;
                    }});
    rows.push_back({"version check, three hosts", "check worker (RunVersionCheck)", 3, 0, false, [](const RowEnv& env) {
                        VersionCheckRequest request;
                        const std::wstring host = Utf8ToWString(env.host);
                        request.hosts = {host, host, host};
                        request.gameId = L"19503";
                        request.signSecret = "secret";
                        request.stop = env.stop;
                        // The check's own time limit per attempt, shortened like the bounds.
                        request.timeoutSeconds = static_cast<int>(kBoundSeconds);
                        const VersionCheckResult result = RunVersionCheck(request);
                        RowOutcome outcome;
                        outcome.stopped = result.outcome == VersionCheckOutcome::WindowGone;
                        outcome.failurePath = result.outcome == VersionCheckOutcome::NoAnswer;
                        outcome.detail = std::to_string(result.lastStatus);
                        return outcome;
                    }});
    rows.push_back({"launcher information", "news worker (RunLauncherInfo)", 1, 0, false, [](const RowEnv& env) {
                        LauncherInfoRequest request;
                        request.hosts = {Utf8ToWString(env.host)};
                        request.gameId = L"19503";
                        request.signSecret = "secret";
                        request.moduleDir = env.folder;
                        request.timeoutSeconds = static_cast<int>(kBoundSeconds);
                        std::atomic<int> loaded{0};
                        request.loaded = &loaded;
                        request.stop = env.stop;
                        LauncherInfoSink sink;
                        sink.postEvent = [](const LauncherEvent&) {};
                        sink.startBackground = [](const std::string&) {};
                        sink.storeWebPay = [](const WebPayInfo&) {};
                        sink.startPayPicture = [] {};
                        sink.storeMobileGuide = [](const DownloadAppInfo&) {};
                        sink.post = [](UINT) {};
                        const LauncherInfoResult result = RunLauncherInfo(request, sink);
                        RowOutcome outcome;
                        outcome.stopped = result.outcome == LauncherInfoOutcome::WindowGone;
                        outcome.failurePath = result.outcome == LauncherInfoOutcome::NoAnswer && loaded.load() == 0;
                        return outcome;
                    }});
    rows.push_back(
        {"cloud configuration request", "cloud thread (CCurlHelper::HttpGet)", 1, 0, false, [](const RowEnv& env) {
             std::string body;
             const int rc = CCurlHelper().HttpGet(env.base + "config", &body);
             return RowOutcome{rc == CURLE_OPERATION_TIMEDOUT, rc == CURLE_ABORTED_BY_CALLBACK, std::to_string(rc)};
         }});
    rows.push_back({"event post", "event thread (HttpPost, outliving the close)", 1, 0, false, [](const RowEnv& env) {
                        // As the event sender posts: the close lets it finish within its bounds.
                        CTransfersOutliveClose outlive;
                        const HttpResponse response = HttpPost(env.base + "collector/api/report", "application/json",
                                                               "{}", MakeEventLogHeaders(L"sign"), 5);
                        return RowOutcome{response.code == CURLE_OPERATION_TIMEDOUT,
                                          response.code == CURLE_ABORTED_BY_CALLBACK, response.body};
                    }});
    // Each of the pool's 4 attempts makes up to 4, 3, 2 and 2 size queries; the second
    // attempt moves to the backup address.
    rows.push_back({"repair's file download, main and backup address", "repair pool (StartRepairDownload)", 11, 0, true,
                    &RepairFileDownload});
    rows.push_back({"diagnosis configuration post", "configuration thread (RequestNetTryData)", 1, 0, false,
                    [](const RowEnv& env) {
                        CNetTryHelp help;
                        std::string data = "untouched";
                        const int status =
                            help.RequestNetTryData(data, env.base + "support/netcheck/config/safe", "19503");
                        RowOutcome outcome;
                        outcome.stopped = status == CURLE_ABORTED_BY_CALLBACK;
                        // No answer: the stored configuration stands in (whatever the user's
                        // settings hold; this test does not choose them).
                        outcome.failurePath = !outcome.stopped && status != 200 && status != 0 &&
                                              data == CGameCilentRuntime::GetInstance()->GetNetTryData() &&
                                              g_netTryEvents.Has(L"probe_network.readcfg.api");
                        outcome.detail = std::to_string(status);
                        return outcome;
                    }});
    rows.push_back({"diagnosis HTTP probe", "diagnosis run (CHttpNetTryWorker)", 1, kProbePauseSeconds, true,
                    [](const RowEnv& env) { return NetTryProbe(env, 1, env.base + "probe"); }});
    rows.push_back({"diagnosis WebSocket probe", "diagnosis run (CWebsocketNetTryWorker)", 1, kProbePauseSeconds, true,
                    [](const RowEnv& env) { return NetTryProbe(env, 5, "wss://" + env.host + "/ws"); }});
    rows.push_back({"diagnosis download probe", "diagnosis run (CDownloadNetTryWorker)", 1, kProbePauseSeconds, true,
                    [](const RowEnv& env) { return NetTryProbe(env, 6, env.base + "probe.bin"); }});
    return rows;
}

// The event posts outlive the close (the shutdown waits for them, bounded); every other
// transfer ends on it.
bool EndsOnClose(const TransferRow& row)
{
    return std::string(row.operation) != "event post";
}

class TransferBoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = GetCurlTransportSettings();
        m_stall.Start();
        testsupport::CTestHttpServer::Options options;
        options.hostNames = {kDripHost};
        m_drip = std::make_unique<testsupport::CTestHttpServer>(options);
        m_drip->SetFallback([](const testsupport::TestHttpRequest&) {
            testsupport::TestHttpReply reply = testsupport::TextReply(200, "{}");
            reply.bytesPerSecond = 1;
            reply.paceHead = true;
            return reply;
        });
        m_drip->Start();
        CurlTransportSettings settings;
        settings.caFile = testsupport::CTestHttpServer::CaFile();
        settings.connectTo = {std::string(kStallHost) + ":443:127.0.0.1:" + std::to_string(m_stall.Port()),
                              m_drip->ConnectTo(kDripHost)};
        settings.connectTimeoutSeconds = kBoundSeconds;
        settings.lowSpeedSeconds = kBoundSeconds;
        SetCurlTransportSettings(settings);
        SetNetTryEventSink([](std::wstring eventId, std::wstring, std::string) { g_netTryEvents.Add(eventId); });
        stalledlookup::HoldStalledLookups();
    }
    void TearDown() override
    {
        // The lookups that the transfers left behind end now, before the next test.
        EXPECT_TRUE(stalledlookup::ReleaseStalledLookups(10000)) << stalledlookup::HangingLookups();
        SetNetTryEventSink(nullptr);
        SetCurlTransportSettings(m_saved);
        m_drip->Stop();
        m_stall.Stop();
    }

    struct RowRun {
        RowEnv env;
        RowOutcome outcome;
        double seconds = 0;
        double secondsAfterStop = 0;
        Clock::time_point end;
    };

    // Runs every row at once against host; with stopAfterMs, each row's own stop is set
    // after that time (and the launcher's close is done when close is set). Against the
    // hanging lookup, the stop waits until every row's lookup hangs.
    std::vector<RowRun> RunAll(const std::vector<TransferRow>& rows, const std::string& host, int stopAfterMs,
                               bool close, bool onlyOwnStop)
    {
        const bool lookup = host == kLookupHost;
        if (lookup) stalledlookup::HoldStalledLookups();
        std::vector<RowRun> runs(rows.size());
        std::vector<std::unique_ptr<std::atomic<bool>>> stops;
        std::vector<std::thread> threads;
        std::mutex lock;
        std::condition_variable changed;
        size_t ended = 0;
        double longestBound = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            stops.push_back(std::make_unique<std::atomic<bool>>(false));
            if (onlyOwnStop && !rows[i].ownStopEndsTransfer) continue;
            if (close && !EndsOnClose(rows[i])) continue;
            RowEnv env;
            const std::string row = "row" + std::to_string(i);
            env.host = lookup ? row + "." + host : host;
            env.base = "https://" + env.host + "/" + row + "/";
            const std::string path = "/" + row + "/";
            env.direct = lookup                            ? env.base
                         : host == std::string(kStallHost) ? m_stall.Url("https", path)
                                                           : m_drip->Url(path);
            env.folder = m_folder.Windows("row" + std::to_string(i) + "-" + host) + L"\\";
            std::filesystem::create_directories(m_folder.Linux("row" + std::to_string(i) + "-" + host));
            env.stop = stops.back().get();
            runs[i].env = env;
            longestBound = std::max(longestBound, rows[i].BoundSeconds(true));
            threads.emplace_back([&, i, env] {
                const auto start = Clock::now();
                runs[i].outcome = rows[i].run(env);
                runs[i].end = Clock::now();
                runs[i].seconds = std::chrono::duration<double>(runs[i].end - start).count();
                std::lock_guard<std::mutex> hold(lock);
                ++ended;
                changed.notify_all();
            });
        }
        Clock::time_point stopped = Clock::now();
        if (stopAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            const auto deadline = Clock::now() + std::chrono::milliseconds(kReachLookupMs);
            for (const RowRun& run : runs) {
                while (lookup && !run.env.host.empty() && !stalledlookup::LookupReachedHold(run.env.host) &&
                       Clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            stopped = Clock::now();
            // The close does what the main window's close does: every worker's flag, and
            // an end to whatever still waits on a server.
            for (auto& stop : stops) *stop = true;
            if (close) StopRunningTransfers();
        }
        if (lookup) {
            const auto limit =
                stopAfterMs >= 0
                    ? stopped + std::chrono::milliseconds(kLookupGraceMs)
                    : stopped + std::chrono::milliseconds(static_cast<int>(longestBound * 1000) + kLookupGraceMs);
            std::unique_lock<std::mutex> hold(lock);
            changed.wait_until(hold, limit, [&] { return ended == threads.size(); });
            hold.unlock();
            stalledlookup::ReleaseStalledLookups(0);
        }
        for (std::thread& thread : threads) thread.join();
        for (RowRun& run : runs) {
            run.secondsAfterStop = std::chrono::duration<double>(run.end - stopped).count();
            // The proof that the row's transfer waited in the test's own lookup (the
            // program's getaddrinfo is the one libcurl called), not in a failed one.
            if (lookup && !run.env.host.empty())
                EXPECT_TRUE(stalledlookup::LookupReachedHold(run.env.host)) << run.env.host;
        }
        return runs;
    }

    httptest::TempFolder m_folder;
    httptest::LogCapture m_log;
    testsupport::CTcpListener m_stall{true};
    std::unique_ptr<testsupport::CTestHttpServer> m_drip;
    CurlTransportSettings m_saved;
};

TEST_F(TransferBoundsTest, EveryTransferEndsWithinItsBoundWithItsFailurePath)
{
    const std::vector<TransferRow> rows = Rows();
    for (const char* host : {kStallHost, kDripHost, kLookupHost}) {
        m_log.Clear();
        const std::vector<RowRun> runs = RunAll(rows, host, -1, false, false);
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(std::string(host) + ": " + rows[i].operation + ", started by " + rows[i].startedBy);
            EXPECT_LE(runs[i].seconds, rows[i].BoundSeconds(host == std::string(kDripHost)) + 1.0);
            EXPECT_TRUE(runs[i].outcome.failurePath) << runs[i].outcome.detail;
            // The log names the address and the cause.
            const std::string& name = runs[i].env.host;
            std::string line = m_log.LineWith("transfer of https://" + name + "/row" + std::to_string(i) + "/");
            // The download library's transfers: the failed item's line, with the first error of its last attempt.
            if (line.empty()) line = m_log.LineWith("下载文件失败" + runs[i].env.direct);
            std::string probeLine = m_log.LineWith("transfer of https://" + name + "/ws");
            if (probeLine.empty()) probeLine = m_log.LineWith("WebSocket handshake with wss://" + name);
            const std::string& named = line.empty() ? probeLine : line;
            if (std::string(rows[i].operation).find("version check") != std::string::npos ||
                std::string(rows[i].operation).find("launcher information") != std::string::npos) {
                EXPECT_NE(m_log.LineWith("transfer of https://" + name + "/sdk/pc/"), "");
                continue;
            }
            EXPECT_NE(named, "") << runs[i].outcome.detail;
            EXPECT_NE(named.find(" failed: "), std::string::npos) << named;
        }
    }
}

TEST_F(TransferBoundsTest, TheOwnersStopEndsTheTransferWithinASecond)
{
    // The stop comes long before any bound of the transport could end a transfer.
    CurlTransportSettings settings = GetCurlTransportSettings();
    settings.connectTimeoutSeconds = 30;
    settings.lowSpeedSeconds = 30;
    SetCurlTransportSettings(settings);
    const std::vector<TransferRow> rows = Rows();
    for (const char* host : {kStallHost, kLookupHost}) {
        const std::vector<RowRun> runs = RunAll(rows, host, 300, false, true);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].ownStopEndsTransfer) continue;
            SCOPED_TRACE(std::string(host) + ": " + rows[i].operation + ", started by " + rows[i].startedBy);
            EXPECT_LE(runs[i].secondsAfterStop, 1.0);
            EXPECT_TRUE(runs[i].outcome.stopped) << runs[i].outcome.detail;
        }
    }
}

TEST_F(TransferBoundsTest, TheLaunchersCloseEndsEveryTransferWithinASecond)
{
    // The close comes at once, before any bound of the test could end a transfer.
    CurlTransportSettings settings = GetCurlTransportSettings();
    settings.connectTimeoutSeconds = 30;
    settings.lowSpeedSeconds = 30;
    SetCurlTransportSettings(settings);
    const std::vector<TransferRow> rows = Rows();
    for (const char* host : {kStallHost, kLookupHost}) {
        const std::vector<RowRun> runs = RunAll(rows, host, 300, true, false);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!EndsOnClose(rows[i])) continue;
            SCOPED_TRACE(std::string(host) + ": " + rows[i].operation + ", started by " + rows[i].startedBy);
            EXPECT_LE(runs[i].secondsAfterStop, 1.0);
        }
    }
    EXPECT_NE(m_log.LineWith("stopped by its owner or the launcher's close"), "");
    // A transfer that starts after the close (the run's last event) is not touched.
    std::string body;
    EXPECT_EQ(CCurlHelper().HttpGet("https://" + std::string(kDripHost) + "/after", &body), CURLE_OPERATION_TIMEDOUT);
}

} // namespace
