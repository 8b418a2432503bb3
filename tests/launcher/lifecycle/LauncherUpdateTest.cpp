#include "LauncherUpdate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "LifecycleTestKit.h"
#include "Sandbox.h"
#include "StringUtil.h"
#include "http/UrlDownloaderCURL.h"
#include "resource/CResourceRegistry.h"

using lifecycletest::GetCount;
using lifecycletest::Https;
using lifecycletest::kBackupHost;
using lifecycletest::kFilesHost;
using lifecycletest::PackageBytes;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;
using testsupport::TextReply;

namespace {

const wchar_t kTemp[] = L"C:\\Users\\me\\Temp\\";
const char kSetupPath[] = "/launcher/LauncherSetup.exe";
const char kSetupBackupPath[] = "/backup/launcher/LauncherSetup.exe";
const wchar_t kInstaller[] = L"C:\\Users\\me\\Temp\\LauncherSetup.exe";

void LoadUpdateTexts()
{
    CResourceRegistry::GetInstance()->LoadLanguage(
        R"js({"CURL_DOWNLOAD_ERROR":"Download failed due to network error : %lu",)js"
        R"js("CURL_DOWNLOAD_ERROR_FULL_DISK":"Download failed due to insufficient space",)js"
        R"js("NEED_REDOWN_FILE":"Corrupted file detected, please download it again"})js");
}

// The dialog's downloader with its two hooks, as the update dialog binds them.
class CDialogHooks {
public:
    explicit CDialogHooks(UrlDownloaderCURL& downloader)
    {
        downloader.SetStopCheck(this, &CDialogHooks::IsDownloadStopped);
        downloader.SetProgressCallback(this, &CDialogHooks::OnDownloadProgress);
    }
    bool IsDownloadStopped() { return stop.load(); }
    void OnDownloadProgress(int) {}

    std::atomic<bool> stop{false};
};

class LauncherUpdateTest : public ::testing::Test {
protected:
    LauncherUpdateTest() : content(PackageBytes(1024 * 1024 + 77)), hooks(downloader)
    {
        LoadUpdateTexts();
        box.MakeDir(kTemp);
    }

    InstallerDownloadRequest Request(std::vector<std::string> urls, std::string md5)
    {
        InstallerDownloadRequest request;
        request.downloader = &downloader;
        request.urls = std::move(urls);
        request.md5 = std::move(md5);
        request.tempFolder = kTemp;
        request.stop = &hooks.stop;
        request.sleep = [this](unsigned ms) { slept.push_back(ms); };
        request.taskbarState = [this](int state) { taskbar.push_back(state); };
        return request;
    }

    std::string Md5() const { return lifecycletest::OwnMd5HexUpper(content); }
    std::string Main() const { return Https(kFilesHost, kSetupPath); }
    std::string Backup() const { return Https(kBackupHost, kSetupBackupPath); }

    lifecycletest::CServiceServer services;
    CSandbox box;
    std::string content;
    UrlDownloaderCURL downloader;
    CDialogHooks hooks;
    std::vector<unsigned> slept;
    std::vector<int> taskbar;
};

} // namespace

TEST(LauncherUpdateNames, InstallerFileNameIsTheLastSegmentWithoutQueryAndOnlyWhenSafe)
{
    const struct {
        const char* url;
        const wchar_t* name;
    } rows[] = {
        {"https://cdn.example/launcher/LauncherSetup.exe", L"LauncherSetup.exe"},
        {"LauncherSetup.exe", L"LauncherSetup.exe"},
        {"https://cdn.example/l/Setup.exe?sign=ab12&t=9", L"Setup.exe"},
        {"https://cdn.example/l/Setup.exe#part", L"Setup.exe"},
        {"https://cdn.example/l/Setup.exe?next=/x/y.exe", L"Setup.exe"},
        {"https://cdn.example/l/Setup%20v2.exe", L"Setup%20v2.exe"},
        {"https://cdn.example/l/", L""},
        {"https://cdn.example/l/..", L""},
        {"https://cdn.example/l/..\\..\\victim.txt", L""},
        {"https://cdn.example/l/C:victim.exe", L""},
        {"https://cdn.example/l/NUL.exe", L""},
        {"https://cdn.example/l/com1", L""},
        {"https://cdn.example/l/Setup.exe.", L""},
        {"", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(row.name, InstallerFileName(row.url));
    }
}

TEST(LauncherUpdateNames, TempFolderEndsWithBackslashAndStaysTheSame)
{
    const std::wstring& folder = LauncherTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(L'\\', folder.back());
    EXPECT_EQ(&folder, &LauncherTempFolder());
}

TEST_F(LauncherUpdateTest, MatchingInstallerOnTheMainAddressIsDoneAtOnce)
{
    services.server.ServeContent(kSetupPath, content);
    // An installer left from an earlier try is deleted, never resumed.
    box.WriteFile(kInstaller, content.substr(0, 4096));
    const InstallerDownloadResult result = RunInstallerDownload(Request({Main(), Backup()}, Md5()));
    EXPECT_EQ(InstallerDownloadOutcome::Done, result.outcome);
    EXPECT_EQ(Main(), result.url);
    EXPECT_EQ(kInstaller, result.installerPath);
    EXPECT_EQ(content, box.ReadFile(kInstaller));
    ASSERT_EQ(1u, result.attempts.size());
    EXPECT_TRUE(result.attempts[0].md5Matched);
    EXPECT_TRUE(slept.empty());
    EXPECT_EQ(std::vector<int>{2}, taskbar);
    for (const TestHttpRequest& request : services.server.Requests(kSetupPath))
        EXPECT_FALSE(request.HasHeader("Range")) << request.method;
    EXPECT_EQ(0u, GetCount(services.server, kSetupBackupPath));
}

TEST_F(LauncherUpdateTest, EmptyAddressesAreSkipped)
{
    services.server.ServeContent(kSetupBackupPath, content);
    {
        SCOPED_TRACE("empty main address");
        const InstallerDownloadResult result = RunInstallerDownload(Request({"", Backup()}, Md5()));
        EXPECT_EQ(InstallerDownloadOutcome::Done, result.outcome);
        EXPECT_EQ(Backup(), result.url);
        ASSERT_EQ(1u, result.attempts.size());
        EXPECT_EQ(Backup(), result.attempts[0].url);
    }
    {
        SCOPED_TRACE("both empty");
        const InstallerDownloadResult result = RunInstallerDownload(Request({"", ""}, Md5()));
        EXPECT_EQ(InstallerDownloadOutcome::Failed, result.outcome);
        EXPECT_TRUE(result.attempts.empty());
        EXPECT_EQ((std::vector<unsigned>{3000, 3000}), slept);
        EXPECT_EQ(L"Download failed due to network error : 0", result.errorText);
    }
}

TEST_F(LauncherUpdateTest, MismatchDeletesTheFileAndFailsAfterTwoPasses)
{
    services.server.ServeContent(kSetupPath, content);
    services.server.ServeContent(kSetupBackupPath, content);
    const std::string wrong = lifecycletest::OwnMd5Hex("another installer");
    for (const std::string& md5 : {wrong, std::string()}) {
        SCOPED_TRACE(md5.empty() ? "no MD5 in the answer" : "another MD5");
        slept.clear();
        services.server.ClearRequests();
        const InstallerDownloadResult result = RunInstallerDownload(Request({Main(), Backup()}, md5));
        EXPECT_EQ(InstallerDownloadOutcome::Failed, result.outcome);
        ASSERT_EQ(4u, result.attempts.size());
        for (size_t i = 0; i < result.attempts.size(); ++i) {
            EXPECT_EQ(i % 2 == 0 ? Main() : Backup(), result.attempts[i].url);
            EXPECT_TRUE(result.attempts[i].transferred);
            EXPECT_FALSE(result.attempts[i].md5Matched);
        }
        EXPECT_EQ((std::vector<unsigned>{3000, 3000}), slept);
        EXPECT_FALSE(box.Exists(kInstaller));
        EXPECT_EQ(L"Corrupted file detected, please download it again", result.errorText);
        EXPECT_EQ(2u, GetCount(services.server, kSetupPath));
        EXPECT_EQ(2u, GetCount(services.server, kSetupBackupPath));
    }
}

TEST_F(LauncherUpdateTest, TransferErrorShowsItsCodeAndAMatchOnTheSecondPassWins)
{
    services.server.Route(kSetupPath, [](const TestHttpRequest&) { return TextReply(404, "gone"); });
    services.server.Script(kSetupBackupPath, {TextReply(503, "busy"), TextReply(503, "busy")});
    const InstallerDownloadResult failed = RunInstallerDownload(Request({Main(), Backup()}, Md5()));
    EXPECT_EQ(InstallerDownloadOutcome::Failed, failed.outcome);
    ASSERT_EQ(4u, failed.attempts.size());
    const int code = failed.attempts.back().errorCode;
    EXPECT_NE(0, code);
    EXPECT_EQ(L"Download failed due to network error : " + std::to_wstring(code), failed.errorText);

    // The backup fails on the first pass only: the second pass finds it, after one wait.
    slept.clear();
    services.server.Script(kSetupBackupPath, {TextReply(503, "busy")});
    services.server.ServeContent(kSetupBackupPath, content);
    const InstallerDownloadResult done = RunInstallerDownload(Request({Main(), Backup()}, Md5()));
    EXPECT_EQ(InstallerDownloadOutcome::Done, done.outcome);
    EXPECT_EQ(std::vector<unsigned>{3000}, slept);
    EXPECT_EQ(4u, done.attempts.size());
    EXPECT_EQ(content, box.ReadFile(kInstaller));
}

TEST_F(LauncherUpdateTest, AddressWithQueryIsStoredWithoutIt)
{
    services.server.ServeContent(kSetupPath, content);
    const std::string url = Main() + "?sign=0f3a&expires=1714564800#setup";
    const InstallerDownloadResult result = RunInstallerDownload(Request({url, ""}, Md5()));
    EXPECT_EQ(InstallerDownloadOutcome::Done, result.outcome);
    EXPECT_EQ(kInstaller, result.installerPath);
    EXPECT_EQ(content, box.ReadFile(kInstaller));
}

TEST_F(LauncherUpdateTest, UnsafeFileNameIsNeitherFetchedNorDeleted)
{
    // Beside the temporary folder: what "..\victim.txt" after it would name.
    const wchar_t victim[] = L"C:\\Users\\me\\victim.txt";
    box.WriteFile(victim, "keep me");
    const std::string unsafe = Https(kFilesHost, "/launcher/..\\victim.txt");
    const InstallerDownloadResult result = RunInstallerDownload(Request({unsafe, Https(kFilesHost, "/l/NUL")}, Md5()));
    EXPECT_EQ(InstallerDownloadOutcome::Failed, result.outcome);
    ASSERT_EQ(4u, result.attempts.size());
    for (const InstallerDownloadAttempt& attempt : result.attempts) EXPECT_TRUE(attempt.refusedName);
    EXPECT_EQ("keep me", box.ReadFile(victim));
    EXPECT_TRUE(services.server.Requests().empty());
}

TEST_F(LauncherUpdateTest, StopEndsTheTransferAndTheRunWithoutWaiting)
{
    TestHttpReply stalled;
    stalled.body = content;
    stalled.stallAfter = 64 * 1024;
    services.server.Script(kSetupPath, {stalled});
    InstallerDownloadRequest request = Request({Main(), Backup()}, Md5());
    request.sleep = nullptr; // the run's own waits, which the stop must end
    std::thread stopper([&] {
        services.server.WaitForRequests(1, 10000);
        hooks.stop = true;
    });
    const InstallerDownloadResult result = RunInstallerDownload(request);
    stopper.join();
    EXPECT_EQ(InstallerDownloadOutcome::Stopped, result.outcome);
    ASSERT_EQ(1u, result.attempts.size());
    EXPECT_EQ(42, result.attempts[0].errorCode);
    EXPECT_TRUE(result.sleeps.empty());
    EXPECT_EQ(0u, GetCount(services.server, kSetupBackupPath));
}

TEST_F(LauncherUpdateTest, InstallerIsHashedAgainAndHeldRightBeforeItsStart)
{
    box.WriteFile(kInstaller, content);
    const std::string linux = box.LinuxPath(kInstaller);
    struct stat info = {};
    ASSERT_EQ(0, stat(linux.c_str(), &info));
    EXPECT_EQ(0u, info.st_mode & 0111); // no run bit before its check

    HANDLE held = INVALID_HANDLE_VALUE;
    ASSERT_EQ(InstallerCheck::Ready, HoldCheckedInstaller(kInstaller, Md5(), &held));
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    ASSERT_EQ(0, stat(linux.c_str(), &info));
    EXPECT_NE(0u, info.st_mode & S_IXUSR);
    EXPECT_TRUE(PathNamesHeldFile(kInstaller, held));
    // A file put in its place while it is held is not the checked one.
    const std::string swapped = linux + ".new";
    FILE* other = std::fopen(swapped.c_str(), "wb");
    ASSERT_NE(nullptr, other);
    std::fputs("another program", other);
    std::fclose(other);
    ASSERT_EQ(0, std::rename(swapped.c_str(), linux.c_str()));
    EXPECT_FALSE(PathNamesHeldFile(kInstaller, held));
    CloseHandle(held);

    // Swapped between the download's check and the start: deleted, never started.
    EXPECT_EQ(InstallerCheck::Changed, HoldCheckedInstaller(kInstaller, Md5(), &held));
    EXPECT_EQ(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(box.Exists(kInstaller));
    EXPECT_EQ(InstallerCheck::Missing, HoldCheckedInstaller(kInstaller, Md5(), &held));
}
