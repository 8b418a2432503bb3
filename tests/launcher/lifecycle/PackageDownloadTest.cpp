/*
 * Tests RunPackageDownload against an HTTPS test server that serves the main, backup and other
 * addresses, checking the outcome, the local file's bytes, the requests that reached the server,
 * and the lifecycle steps and event parameters the result records. The fixture builds each request
 * from a GamePackage whose MD5 and size come from generated content, binds pause and progress
 * hooks to a UrlDownloaderCURL, and writes into a sandboxed install folder. Plain tests cover the
 * helpers for failure text, speed-limit parsing and pause/continue planning on their own.
 */
#include "PackageDownload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "LifecycleMessages.h"
#include "LifecycleTestKit.h"
#include "Sandbox.h"
#include "StringUtil.h"
#include "http/UrlDownloaderCURL.h"
#include "resource/CResourceRegistry.h"

using lifecycletest::Describe;
using lifecycletest::EventParams;
using lifecycletest::kBackupHost;
using lifecycletest::kFilesHost;
using testsupport::ContentReply;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;
using testsupport::TextReply;

using lifecycletest::Https;
using lifecycletest::PackageBytes;

namespace {

using lifecycletest::kInstall;
const char kMainPath[] = "/packages/QARTEX_2.0.0.7z";
const char kBackupPath[] = "/backup/packages/QARTEX_2.0.0.7z";
// An address on the files host that is neither the package's main nor backup address, used as
// another queue entry.
const char kOtherPath[] = "/extra/QARTEX_dlc.7z";

// The texts a download failure shows, as the English table has them.
void LoadTexts()
{
    // The tests expect these templates combined, for example the network-error text followed by
    // the server-error text with its status, as in "Download failed due to network error :
    // Download server error. (502)".
    CResourceRegistry::GetInstance()->LoadLanguage(
        R"js({"CURL_DOWNLOAD_ERROR":"Download failed due to network error : %lu",)js"
        R"js("CURL_DOWNLOAD_ERROR_FULL_DISK":"Download failed due to insufficient space",)js"
        R"js("SELECT_INSTALL_PATH_ERROR":"This folder cannot be used. Please choose another install path.",)js"
        R"js("DOWNLOAD_SERVER_ERROR":"Download server error. (%d)"})js");
}

class PackageDownloadTest : public ::testing::Test {
protected:
    // content is 3 * 1024 * 1024 + 17 = 3145745 bytes, so the size is no round multiple; hooks
    // gets the address of paused and a progress callback, and both paused and pauseAtPercent are
    // declared before hooks, so they exist when it is built.
    PackageDownloadTest()
        : content(PackageBytes(3 * 1024 * 1024 + 17)), hooks(&paused, [this](int percent) { OnProgress(percent); })
    {
        LoadTexts();
        // The hooks are attached to the same downloader every Request passes on, so progress
        // reports and the pause flag reach the transfers the tests run.
        hooks.Bind(downloader);
        package.url = Https(kFilesHost, kMainPath);
        package.backupUrls = {Https(kBackupHost, kBackupPath)};
        package.md5 = lifecycletest::OwnMd5Hex(content);
        package.size = static_cast<double>(content.size());
    }

    // Each call builds a fresh request from the current package and speedLimit, so a test changes
    // those fields before calling; saveSettings only counts calls.
    PackageDownloadRequest Request()
    {
        PackageDownloadRequest request;
        request.downloader = &downloader;
        // The entry being downloaded is the package's own main address unless a test overrides it,
        // which decides whether backups are tried.
        request.currentDownloadUrl = Utf8ToWString(package.url);
        request.package = package;
        request.installPath = kInstall;
        request.speedLimitText = speedLimit;
        // Waits cost no time here; the retry test swaps in a recording sleep to check the 3000 ms
        // wait.
        request.sleep = [](unsigned) {};
        request.saveSettings = [this] { ++saves; };
        return request;
    }

    // Serves the package at path, paced so that a pause lands in the middle.
    void ServePaced(const std::string& path, size_t bytesPerSecond)
    {
        const std::string bytes = content;
        // The route captures its own copy of the bytes and paces every reply to bytesPerSecond; at
        // 1024 * 1024 bytes per second the 3145745-byte package takes about three seconds, which
        // leaves room for a pause.
        services.server.Route(path, [bytes, bytesPerSecond](const TestHttpRequest& request) {
            TestHttpReply reply = ContentReply(request, bytes);
            reply.bytesPerSecond = bytesPerSecond;
            return reply;
        });
    }

    void OnProgress(int percent)
    {
        progress.push_back(percent);
        // A pauseAtPercent of -1 turns pausing off; with 0 the first report sets paused, and it
        // stays set until the test clears it.
        if (pauseAtPercent >= 0 && percent >= pauseAtPercent) paused = 1;
    }

    // Every attempt writes this one file named after the main address's last part, even when it
    // runs on a backup under another name.
    std::string LocalFile() const { return box.ReadFile(kInstall + L"QARTEX_2.0.0.7z"); }

    CSandbox box;
    lifecycletest::CServiceServer services;
    std::string content;
    // Atomic because the hooks hold its address and the transfer reads it.
    std::atomic<int> paused{0};
    int pauseAtPercent = -1;
    std::vector<int> progress;
    CPackageTransferHooks hooks;
    UrlDownloaderCURL downloader;
    GamePackage package;
    std::wstring speedLimit;
    int saves = 0;
};

// One "METHOD host" line per request in order, for example "HEAD cdn.lifecycle.test" then "GET
// cdn.lifecycle.test".
std::vector<std::string> Hosts(const std::vector<TestHttpRequest>& requests)
{
    std::vector<std::string> hosts;
    for (const TestHttpRequest& request : requests) hosts.push_back(request.method + " " + request.Header("Host"));
    return hosts;
}

TEST_F(PackageDownloadTest, DownloadsTheMainAddressIntoTheInstallFolder)
{
    services.server.ServeContent(kMainPath, content);
    PackageDownloadResult result = RunPackageDownload(Request());

    EXPECT_EQ(PackageDownloadOutcome::Success, result.outcome);
    EXPECT_EQ(package.url, result.url);
    EXPECT_FALSE(result.onBackup);
    EXPECT_EQ(-1, result.backupIndex);
    EXPECT_TRUE(result.clearPreDownloadSwitches);
    EXPECT_EQ(kInstall + L"QARTEX_2.0.0.7z", result.localPath);
    EXPECT_TRUE(LocalFile() == content);
    // saveSettings runs once on a successful download.
    EXPECT_EQ(1, saves);
    EXPECT_EQ(std::vector<int>{2}, result.taskbarStates);
    EXPECT_TRUE(result.sleeps.empty());
    // The steps a main-address success records, in order; the event's parameters are checked
    // apart, parsed, below.
    EXPECT_EQ((std::vector<std::string>{"post 1137 0 0", "event launcher_mainInterface.0.show launcher_mainInterface",
                                        "kill 25"}),
              Describe(result.steps));
    EXPECT_EQ("download package completed: " + package.url, EventParams(result.steps)[0]["status_msg"].asString());
    EXPECT_EQ(7, EventParams(result.steps)[0]["status"].asInt());
    // With the main address working, the backup is never asked.
    EXPECT_TRUE(services.server.Requests(kBackupPath).empty());
}

// A pause stops the transfer with code 42 on whichever address it runs; the next worker
// asks that same address for the rest and the file ends byte for byte the package.
TEST_F(PackageDownloadTest, PauseThenContinueResumesOnTheSameAddress)
{
    struct Row {
        const char* name;
        bool mainFails;
        const char* path;
        const char* host;
    };
    // The second row makes the main address fail with 503 so the transfer, and its pause, run on
    // the backup.
    const Row rows[] = {{"OnTheMainAddress", false, kMainPath, kFilesHost},
                        {"OnTheBackupAddress", true, kBackupPath, kBackupHost}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        services.server.ClearRequests();
        // Emptying the local file first makes each row start from zero bytes, so the partial size
        // below comes from this row's transfer only.
        box.WriteFile(kInstall + L"QARTEX_2.0.0.7z", "");
        if (row.mainFails)
            services.server.Route(kMainPath, [](const TestHttpRequest&) { return TextReply(503, "busy"); });
        else
            ServePaced(kMainPath, 1024 * 1024);
        ServePaced(kBackupPath, 1024 * 1024);
        paused = 0;
        pauseAtPercent = 0; // at the first report, half a second in
        package.backupIndex = -1;

        PackageDownloadResult first = RunPackageDownload(Request());
        ASSERT_EQ(PackageDownloadOutcome::Paused, first.outcome);
        EXPECT_TRUE(first.setIdle);
        EXPECT_EQ(Https(row.host, row.path), first.url);
        // backupIndex 0 records that the paused transfer ran on the first backup, -1 that it ran
        // on the main address.
        EXPECT_EQ(row.mainFails ? 0 : -1, first.backupIndex);
        EXPECT_EQ(std::vector<int>({2, 8}), first.taskbarStates);
        ASSERT_FALSE(first.steps.empty());
        EXPECT_EQ("post 1163 0 0", Describe(first.steps.back()));
        EXPECT_EQ(42, first.attempts.back().errorCode);
        // A partial size strictly between 0 and the full size shows the pause landed mid-transfer.
        const size_t partial = LocalFile().size();
        ASSERT_GT(partial, 0u);
        ASSERT_LT(partial, content.size());

        // The window stores the backup index and continues, now at full speed.
        package.backupIndex = first.backupIndex;
        // The same path is now served unpaced, so the second run completes.
        services.server.ServeContent(row.path, content);
        paused = 0;
        pauseAtPercent = -1;
        // Clearing here leaves only the second run's requests to be counted.
        services.server.ClearRequests();
        PackageDownloadResult second = RunPackageDownload(Request());
        ASSERT_EQ(PackageDownloadOutcome::Success, second.outcome);
        EXPECT_EQ(Https(row.host, row.path), second.url);
        EXPECT_EQ(-1, second.backupIndex);
        const std::vector<TestHttpRequest> asked = services.server.Requests();
        // Exactly a HEAD and a GET to the address the first run ended on, so with backupIndex 0
        // the main address is not asked again.
        ASSERT_EQ(2u, asked.size());
        for (const TestHttpRequest& request : asked) EXPECT_EQ(row.path, request.path);
        EXPECT_EQ(std::vector<std::string>({"HEAD " + std::string(row.host), "GET " + std::string(row.host)}),
                  Hosts(asked));
        // The Range start equals the bytes already on disk; with 524288 bytes kept the header
        // would be "bytes=524288-".
        EXPECT_EQ("bytes=" + std::to_string(partial) + "-", asked[1].Header("Range"));
        EXPECT_TRUE(LocalFile() == content) << "the resumed file differs";
    }
}

TEST_F(PackageDownloadTest, FailedMainAddressMovesToTheBackupAtOnce)
{
    services.server.Route(kMainPath, [](const TestHttpRequest&) { return TextReply(500, "down"); });
    // A backup that names another file still fills the file of the main address, which the
    // verification and the unpacking look for.
    const char otherName[] = "/mirror/QARTEX-2.0.0-mirror.7z";
    // The backup serves the package under a different file name than the main address.
    services.server.ServeContent(otherName, content);
    package.backupUrls = {Https(kBackupHost, otherName)};

    PackageDownloadResult result = RunPackageDownload(Request());
    ASSERT_EQ(PackageDownloadOutcome::Success, result.outcome);
    // The main address's 500 leads straight to the backup, with no sleep.
    EXPECT_TRUE(result.sleeps.empty()) << "no wait before the backup";
    EXPECT_TRUE(result.onBackup);
    // Finishing on a backup leaves clearPreDownloadSwitches false, unlike the main-address
    // success.
    EXPECT_FALSE(result.clearPreDownloadSwitches);
    EXPECT_EQ(kInstall + L"QARTEX_2.0.0.7z", result.localPath);
    EXPECT_TRUE(LocalFile() == content);
    EXPECT_FALSE(box.Exists(kInstall + L"QARTEX-2.0.0-mirror.7z"));
    ASSERT_EQ(2u, result.attempts.size());
    EXPECT_EQ(package.url, result.attempts[0].url);
    EXPECT_EQ(package.backupUrls[0], result.attempts[1].url);
    // Both attempts target the same local path, the one the main address names.
    EXPECT_EQ(result.attempts[0].localPath, result.attempts[1].localPath);
    // The failure event of the main address comes before the post, and the backup's success event
    // comes last.
    EXPECT_EQ((std::vector<std::string>{"event launcher_mainInterface.0.show launcher_mainInterface", "post 1137 0 0",
                                        "kill 25", "event launcher_mainInterface.0.show launcher_mainInterface"}),
              Describe(result.steps));
    const std::vector<Json::Value> events = EventParams(result.steps);
    EXPECT_EQ("download package failed: " + package.url, events[0]["status_msg"].asString());
    // The failure event carries status 8, where the main-address success carried 7.
    EXPECT_EQ(8, events[0]["status"].asInt());
    EXPECT_EQ("spare download file success: " + package.backupUrls[0], events[1]["status_msg"].asString());
}

// A download paused on the backup address goes on there; when the backup fails now, the
// main address takes its place in the backup list and finishes the one file.
TEST_F(PackageDownloadTest, BackupThatFailsAfterAPauseHandsOverToTheMainAddress)
{
    // The backup fails while the main address serves the package; 500000 bytes are already on disk
    // and backupIndex 0 makes the first attempt go to the backup.
    services.server.Route(kBackupPath, [](const TestHttpRequest&) { return TextReply(503, "busy"); });
    services.server.ServeContent(kMainPath, content);
    box.WriteFile(kInstall + L"QARTEX_2.0.0.7z", content.substr(0, 500000));
    package.backupIndex = 0;

    PackageDownloadResult result = RunPackageDownload(Request());
    ASSERT_EQ(PackageDownloadOutcome::Success, result.outcome);
    EXPECT_TRUE(result.sleeps.empty());
    ASSERT_EQ(2u, result.attempts.size());
    EXPECT_EQ(package.backupUrls[0], result.attempts[0].url);
    EXPECT_EQ(package.url, result.attempts[1].url);
    EXPECT_EQ(package.url, result.url);
    EXPECT_FALSE(result.onBackup);
    // The download finished on the main address, so the stored backup index goes back to -1.
    EXPECT_EQ(-1, result.backupIndex);
    EXPECT_TRUE(LocalFile() == content);
    const std::vector<TestHttpRequest> main = services.server.Requests(kMainPath);
    ASSERT_FALSE(main.empty());
    // The main address is asked from byte 500000, so the partial file outlived the failed backup
    // attempt.
    EXPECT_EQ("bytes=500000-", main.back().Header("Range"));
    const std::vector<Json::Value> events = EventParams(result.steps);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("download package failed: " + package.backupUrls[0], events[0]["status_msg"].asString());
    EXPECT_EQ("spare download file success: " + package.url, events[1]["status_msg"].asString());
}

// A transfer of the main address that breaks off leaves its part in the one local file;
// the backup address, under another name, asks only for the rest.
TEST_F(PackageDownloadTest, CutMainTransferIsFinishedByTheBackupFromThePartialFile)
{
    const std::string bytes = content;
    services.server.Route(kMainPath, [bytes](const TestHttpRequest& request) {
        TestHttpReply reply = ContentReply(request, bytes);
        // Each main-address reply breaks off after 1000000 bytes, which stay in the local file.
        reply.cutAfter = 1000000;
        return reply;
    });
    const char mirror[] = "/mirror/other-name.7z";
    services.server.ServeContent(mirror, content);
    package.backupUrls = {Https(kBackupHost, mirror)};

    PackageDownloadResult result = RunPackageDownload(Request());
    ASSERT_EQ(PackageDownloadOutcome::Success, result.outcome);
    EXPECT_TRUE(result.sleeps.empty());
    const std::vector<TestHttpRequest> asked = services.server.Requests(mirror);
    // The second of the two mirror requests is the GET resuming at byte 1000000, where the cut
    // main transfer stopped.
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("GET", asked[1].method);
    EXPECT_EQ("bytes=1000000-", asked[1].Header("Range"));
    EXPECT_TRUE(LocalFile() == content) << "the file pieced together from both addresses differs";
}

TEST_F(PackageDownloadTest, OtherQueueEntryIsTriedOnceMoreAfterThreeSeconds)
{
    const std::string other = Https(kFilesHost, kOtherPath);
    struct Row {
        const char* name;
        int failures;
        PackageDownloadOutcome outcome;
    };
    const Row rows[] = {{"SecondTrySucceeds", 1, PackageDownloadOutcome::Success},
                        {"BothTriesFail", 2, PackageDownloadOutcome::Failed}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        services.server.ClearRequests();
        std::vector<TestHttpReply> failures(row.failures, TextReply(502, "bad gateway"));
        // Scripted replies come before the content: with one 502 the second try gets the package,
        // with two both tries fail.
        services.server.Script(kOtherPath, failures);
        services.server.ServeContent(kOtherPath, content);
        PackageDownloadRequest request = Request();
        request.currentDownloadUrl = Utf8ToWString(other);
        std::vector<unsigned> slept;
        request.sleep = [&slept](unsigned ms) { slept.push_back(ms); };

        PackageDownloadResult result = RunPackageDownload(request);
        EXPECT_EQ(row.outcome, result.outcome);
        // Exactly one 3000 ms wait in either row, and it goes through request.sleep.
        EXPECT_EQ(std::vector<unsigned>{3000}, result.sleeps);
        EXPECT_EQ(std::vector<unsigned>{3000}, slept);
        EXPECT_EQ(2u, result.attempts.size());
        // No backup of the package is tried for an entry that is not the package's address.
        EXPECT_TRUE(services.server.Requests(kBackupPath).empty());
        // The local file is named after the entry's own last part, not the package's.
        EXPECT_EQ(kInstall + L"QARTEX_dlc.7z", result.localPath);
        if (row.outcome == PackageDownloadOutcome::Success) {
            EXPECT_TRUE(box.ReadFile(kInstall + L"QARTEX_dlc.7z") == content);
        } else {
            EXPECT_EQ(L"Download failed due to network error : Download server error. (502)", result.errorText);
            // The failure post is the second-to-last step.
            EXPECT_EQ("post 1139 0 0", Describe(result.steps[result.steps.size() - 2]));
        }
    }
}

TEST_F(PackageDownloadTest, EveryAddressFailingGivesTheNetworkErrorText)
{
    // Both addresses answer 404, so neither retries nor backups can succeed.
    services.server.Route(kMainPath, [](const TestHttpRequest&) { return TextReply(404, "gone"); });
    services.server.Route(kBackupPath, [](const TestHttpRequest&) { return TextReply(404, "gone"); });

    PackageDownloadResult result = RunPackageDownload(Request());
    EXPECT_EQ(PackageDownloadOutcome::Failed, result.outcome);
    EXPECT_TRUE(result.setErrorText);
    EXPECT_EQ(L"Download failed due to network error : Download server error. (404)", result.errorText);
    EXPECT_TRUE(result.sleeps.empty());
    EXPECT_EQ(-1, result.backupIndex);
    // Three events (main failed, backup failed, the final failure text) come before the failure
    // post and the kill.
    EXPECT_EQ((std::vector<std::string>{"event launcher_mainInterface.0.show launcher_mainInterface",
                                        "event launcher_mainInterface.0.show launcher_mainInterface",
                                        "event launcher_mainInterface.0.show launcher_mainInterface", "post 1139 0 0",
                                        "kill 25"}),
              Describe(result.steps));
    const std::vector<Json::Value> events = EventParams(result.steps);
    EXPECT_EQ("download package failed: " + package.url, events[0]["status_msg"].asString());
    EXPECT_EQ("spare download file failed: " + package.backupUrls[0], events[1]["status_msg"].asString());
    EXPECT_EQ("download file failed :Download failed due to network error : Download server error. (404)",
              events[2]["status_msg"].asString());
}

TEST_F(PackageDownloadTest, NoServerAtAllGivesTheTransferErrorText)
{
    package.url = "https://127.0.0.1:1/packages/QARTEX_2.0.0.7z";
    package.backupUrls = {"https://127.0.0.1:1/backup/QARTEX_2.0.0.7z"};
    PackageDownloadResult result = RunPackageDownload(Request());
    EXPECT_EQ(PackageDownloadOutcome::Failed, result.outcome);
    EXPECT_EQ(0u, result.errorText.find(L"Download failed due to network error : ")) << result.errorText;
    EXPECT_NE(std::wstring::npos, result.errorText.find(L"get size failure!")) << result.errorText;
}

// The package's file in the install folder cannot be opened for writing (here a folder
// holds its name): the text names the folder and the system's cause, never the network.
TEST_F(PackageDownloadTest, InstallFolderThatCannotBeWrittenNamesItsCause)
{
    services.server.ServeContent(kMainPath, content);
    services.server.ServeContent(kBackupPath, content);
    // A folder holding the file's name makes opening it for writing fail with system error 5,
    // which the expected text names.
    box.MakeDir(kInstall + L"QARTEX_2.0.0.7z");
    PackageDownloadResult result = RunPackageDownload(Request());
    ASSERT_EQ(PackageDownloadOutcome::Failed, result.outcome);
    EXPECT_EQ(L"This folder cannot be used. Please choose another install path. (system error 5 (Access is denied.))",
              result.errorText);
    EXPECT_EQ(std::wstring::npos, result.errorText.find(L"network"));
}

// A disk that refuses the data: the downloader writes into the system's full device.
TEST_F(PackageDownloadTest, FullDiskGivesTheInsufficientSpaceText)
{
    services.server.ServeContent("/packages/full", content);
    services.server.ServeContent("/backup/packages/full", content);
    package.url = Https(kFilesHost, "/packages/full");
    package.backupUrls = {Https(kBackupHost, "/backup/packages/full")};
    PackageDownloadRequest request = Request();
    // The install path points at the sandbox's full device, per the test's own comment.
    request.installPath = L"Z:\\dev\\";

    PackageDownloadResult result = RunPackageDownload(request);
    ASSERT_EQ(PackageDownloadOutcome::Failed, result.outcome);
    ASSERT_FALSE(result.attempts.empty());
    // The first attempt ends with code 23, which DownloadFailureText turns into the
    // insufficient-space text, as the next test's rows also show.
    EXPECT_EQ(23, result.attempts[0].errorCode) << result.attempts[0].result.Text();
    EXPECT_EQ(L"Download failed due to insufficient space", result.errorText);
}

TEST(PackageDownloadText, DiskFullCodesAndOthers)
{
    LoadTexts();
    struct Row {
        int code;
        HttpResult result;
        const wchar_t* text;
    };
    // Codes 23, 70 and system 112 give the disk-full text, whether the result carries the code or
    // is a default result with the code alone; other transfer and status codes give the network
    // prefix with the detail, and system 5 gives the folder text with the detail in parentheses.
    const Row rows[] = {
        {23, HttpResult::Transfer(23), L"Download failed due to insufficient space"},
        {70, HttpResult::Transfer(70), L"Download failed due to insufficient space"},
        // The codes alone, as the downloader's last result code.
        {23, HttpResult(), L"Download failed due to insufficient space"},
        {70, HttpResult(), L"Download failed due to insufficient space"},
        {112, HttpResult::System(112), L"Download failed due to insufficient space"},
        {7, HttpResult::Transfer(7), L"Download failed due to network error : boom"},
        {28, HttpResult::Transfer(28), L"Download failed due to network error : boom"},
        {404, HttpResult::Status(404), L"Download failed due to network error : boom"},
        // A local file that cannot be made or written is the folder's fault, not the network's.
        {5, HttpResult::System(5), L"This folder cannot be used. Please choose another install path. (boom)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.text, DownloadFailureText(row.code, row.result, L"boom")) << row.code << " " << row.result.Text();
}

TEST_F(PackageDownloadTest, SpeedLimitOfTheSettingsReachesTheTransfer)
{
    services.server.ServeContent(kMainPath, std::string(64 * 1024, 'p'));
    speedLimit = L"500";
    PackageDownloadResult result = RunPackageDownload(Request());
    ASSERT_EQ(PackageDownloadOutcome::Success, result.outcome);
    ASSERT_EQ(1u, result.attempts.size());
    // The limit text "500" reaches the attempt as 500 KB, that is 500 * 1024 = 512000 bytes per
    // second.
    EXPECT_EQ(500, result.attempts[0].speedLimitKB);
    EXPECT_EQ(512000, result.attempts[0].speedLimitBytesPerSecond);
}

TEST(PackageDownloadLimit, SettingTextToBytesPerSecond)
{
    // Plain digits, with or without "KB", are multiplied by 1024 (2048 gives 2097152); empty,
    // zero, letters, a leading space, a minus sign and a number too large to parse all give 0.
    const std::pair<const wchar_t*, long long> rows[] = {
        {L"", 0},    {L"0", 0},    {L"500", 512000}, {L"500KB", 512000}, {L"1", 1024},
        {L"abc", 0}, {L" 500", 0}, {L"-5", 0},       {L"2048", 2097152}, {L"99999999999999999999", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.second, SpeedLimitBytesPerSecond(row.first)) << '"' << WStringToUtf8(row.first) << '"';
    EXPECT_EQ(500, ParseSpeedLimitKB(L"500"));
}

// An address of the service whose last part is no plain file name never reaches the disk
// or the network: the entry counts as a failed download.
TEST_F(PackageDownloadTest, UnsafeFileNameCountsAsFailedDownload)
{
    LoadTexts();
    // Reserved device names, dots, a colon, a query, a trailing dot and a pipe are each rejected
    // before any transfer.
    const char* names[] = {
        "..", ".", "", "CON", "nul.7z", "COM1.7z", "a:b.7z", "game.7z?x=1", "game.7z.", "name with |pipe"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        services.server.ClearRequests();
        package.url = Https(kFilesHost, std::string("/packages/") + name);
        PackageDownloadResult result = RunPackageDownload(Request());
        EXPECT_EQ(PackageDownloadOutcome::Failed, result.outcome);
        EXPECT_TRUE(result.unsafeName);
        EXPECT_TRUE(result.attempts.empty());
        // The rejection happens before any request, not even a HEAD, reaches the server.
        EXPECT_TRUE(services.server.Requests().empty());
        EXPECT_EQ(0u, result.errorText.find(L"Download failed due to network error : "));
        // A rejected name ends with the same failure post as a failed transfer.
        EXPECT_EQ("post 1139 0 0", Describe(result.steps[result.steps.size() - 2]));
    }
    // A backslash in the last part would name a folder.
    package.url = "https://cdn.lifecycle.test/packages/..\\..\\evil.7z";
    EXPECT_TRUE(RunPackageDownload(Request()).unsafeName);
    EXPECT_FALSE(box.Exists(L"D:\\evil.7z"));
}

// The pause and continue buttons act on the repair pool only while a repair runs: a pool
// left over from a finished repair must not keep a package download from continuing.
TEST(PackagePauseTarget, RepairPoolOnlyWhileARepairRuns)
{
    struct Row {
        bool poolExists;
        bool repairRunning;
        PauseTarget target;
        bool continueEnabledAtOnce;
        bool startsWorker;
    };
    // Only a pool that exists while a repair runs becomes the target; then continue is enabled at
    // once and no worker starts.
    const Row rows[] = {
        {false, false, PauseTarget::PackageDownload, false, true},
        {true, false, PauseTarget::PackageDownload, false, true},
        {true, true, PauseTarget::RepairPool, true, false},
        {false, true, PauseTarget::PackageDownload, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.poolExists) + std::to_string(row.repairRunning));
        EXPECT_EQ(row.target, ChoosePauseTarget(row.poolExists, row.repairRunning));
        PausePlan pause = PlanPause(row.poolExists, row.repairRunning);
        EXPECT_EQ(row.target, pause.target);
        EXPECT_EQ(row.continueEnabledAtOnce, pause.continueEnabled);
        // With a limit text of "500", the repair pool gets 512000 bytes per second; the
        // package-download target gets 0.
        ContinuePlan resume = PlanContinue(row.poolExists, row.repairRunning, 0, L"https://cdn/p.7z", L"500");
        EXPECT_EQ(row.target, resume.target);
        EXPECT_EQ(row.startsWorker, resume.startWorker);
        EXPECT_EQ(L"btn_stopdownload", resume.button);
        EXPECT_EQ(row.target == PauseTarget::RepairPool ? 512000 : 0, resume.repairSpeedLimitBytesPerSecond);
    }
    // A third argument of 1 selects btn_stopupdate, and with an empty address no worker starts.
    EXPECT_EQ(L"btn_stopupdate", PlanContinue(false, false, 1, L"https://cdn/p.7z", L"").button);
    EXPECT_FALSE(PlanContinue(false, false, 1, L"", L"").startWorker);
}

} // namespace
