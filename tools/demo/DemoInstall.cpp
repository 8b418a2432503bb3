/*
 * Walks the Launcher's install road from the console against the demo services. A form POST asks
 * for the latest version, and the installed version is read from the config file in the install
 * folder. If the two differ, the package is downloaded, hashed and unpacked. The download runs
 * through UrlDownloaderCURL, with CConsoleProgress supplying both its progress and stop callbacks.
 * A stop requested at interruptPercent ends the first transfer as paused; the progress object is
 * then told to continue and the same download is called again.
 */
#include "DemoInstall.h"

#include <Win32.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include "ArchiveApi.h"
#include "CMD5.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "config/CConfigFile.h"
#include "http/HttpPost.h"
#include "http/UrlDownloaderCURL.h"
#include "models/ServiceReplyParser.h"

namespace {

// What the console shows of a transfer: every tenth percent, and the stop that
// stands for a cut connection.
class CConsoleProgress {
public:
    CConsoleProgress(UrlDownloaderCURL& downloader, int interruptPercent)
        : m_downloader(downloader), m_interruptAt(interruptPercent)
    {
    }
    void OnProgress(int percent)
    {
        if (percent >= m_nextShown) {
            std::printf("  downloaded %3d%%  %6.1f MB/s  %s left\n", percent, m_downloader.GetSpeed() / 1048576,
                        WStringToUtf8(m_downloader.GetTimeLeftText()).c_str());
            std::fflush(stdout);
            // The next threshold is the following multiple of ten: a report at 37% prints and sets
            // it to 40, so reports at 38 and 39 print nothing.
            m_nextShown = (percent / 10 + 1) * 10;
        }
        // The stop is only requested here; the downloader polls IsStopped through the stop check
        // and ends the transfer itself.
        if (m_interruptAt > 0 && percent >= m_interruptAt) m_stop = true;
    }
    int IsStopped() { return m_stop.load() ? 1 : 0; }
    void Continue()
    {
        // Clearing the interrupt percent keeps the second transfer from being stopped again.
        m_interruptAt = 0;
        m_stop = false;
    }

private:
    UrlDownloaderCURL& m_downloader;
    int m_interruptAt;
    int m_nextShown = 0;
    std::atomic<bool> m_stop{false};
};

std::string InstalledVersion(const std::wstring& installFolder)
{
    bool loaded = false;
    // installFolder must end with a separator, because the file name is appended directly. A
    // missing or unreadable file gives an empty version, which counts as none installed.
    CConfigFile config(installFolder + L"QARTEX_config.ini", loaded);
    return loaded ? config.GetString("GAME", "gameversion") : std::string();
}

bool AskLatest(const std::string& serviceBase, GameInfo& info)
{
    const std::string body = "game_id=" + std::string(LAUNCHER_GAME_ID_TEXT);
    const std::string url = serviceBase + "/sdk/pc/config/pkgVerCheck";
    HttpResponse answer = HttpPost(url, "application/x-www-form-urlencoded", body,
                                   MakeFormPostHeaders(static_cast<int>(body.size())), 10);
    bool hasCode = false, dataEmpty = true;
    std::string message;
    Json::Value root;
    if (!answer.result.IsStatus(200)) {
        std::fprintf(stderr, "demo: the version check at %s failed: %s: %s\n", url.c_str(),
                     answer.result.Text().c_str(), answer.body.c_str());
        return false;
    }
    // A reply that parses but has empty data is refused as well, since it names no version.
    if (!ParseGameInfo(answer.body, &info, &hasCode, &message, &root, &dataEmpty) || dataEmpty) {
        std::fprintf(stderr, "demo: the version check at %s gave no game version: %s\n", url.c_str(),
                     answer.body.c_str());
        return false;
    }
    return true;
}

// Hashes the downloaded package and compares it, letter case ignored, with the MD5 of
// the version answer; a mismatch names the file and both hashes and sizes.
bool Md5Matches(const std::wstring& path, const GameInfo& latest)
{
    std::string linuxPath;
    Win32PathToLinux(path, linuxPath);
    std::ifstream in(linuxPath, std::ios::binary);
    const bool opened = in.is_open();
    CMD5 md5;
    md5.UpdateFile(in);
    std::string expected = latest.package_md5;
    ToLowerInPlace(expected);
    // An unreadable file yields a placeholder text in place of a digest; it fails the comparison
    // and appears in the message.
    const std::string actual = opened ? md5.HexDigest() : std::string("(file not readable)");
    if (actual == expected) return true;
    std::fprintf(stderr,
                 "demo: the package %s does not match its MD5: expected %s of %s bytes, found %s of %.0f bytes; "
                 "it is removed for a new download\n",
                 linuxPath.c_str(), expected.c_str(), latest.package_size.c_str(), actual.c_str(),
                 GetFileSizeBytes(path));
    return false;
}

bool ShowUnpackProgress(float percent, void*)
{
    static int shown = -1;
    // Prints once per quarter: percents 0 to 24 fall in bucket 0 and 25 to 49 in bucket 1, so a
    // line appears as each bucket up to 100 is entered.
    if (static_cast<int>(percent) / 25 != shown) {
        shown = static_cast<int>(percent) / 25;
        std::printf("  unpacked %3.0f%%\n", percent);
    }
    return true;
}

} // namespace

int RunDemoInstall(const std::string& serviceBase, const std::wstring& installFolder, int interruptPercent,
                   long long speedLimitKB)
{
    GameInfo latest;
    if (!AskLatest(serviceBase, latest)) return 1;
    std::string installed = InstalledVersion(installFolder);
    std::printf("Version check: latest %s, installed %s\n", latest.game_version.c_str(),
                installed.empty() ? "none" : installed.c_str());
    if (installed == latest.game_version) {
        std::printf("The game %s is installed and up to date in %s\n", installed.c_str(),
                    WStringToUtf8(installFolder).c_str());
        return 0;
    }

    const std::string url = latest.package_url;
    const std::wstring package = installFolder + Utf8ToWString(url.substr(url.rfind('/') + 1));
    CreateDirectoryTree(installFolder);
    std::printf("Downloading %s (%s bytes)\n", url.c_str(), latest.package_size.c_str());
    UrlDownloaderCURL downloader;
    CConsoleProgress progress(downloader, interruptPercent);
    downloader.SetProgressCallback(&progress, &CConsoleProgress::OnProgress);
    downloader.SetStopCheck(&progress, &CConsoleProgress::IsStopped);
    bool done = downloader.Download(Utf8ToWString(url).c_str(), package.c_str(), speedLimitKB);
    // Only a paused result gets one more try, with the same target file; any other failure ends
    // the run at once.
    if (!done && downloader.m_result.IsPaused()) {
        std::printf("  connection cut at %.0f bytes; resuming\n", GetFileSizeBytes(package));
        progress.Continue();
        done = downloader.Download(Utf8ToWString(url).c_str(), package.c_str(), speedLimitKB);
    }
    if (!done) {
        std::fprintf(stderr, "demo: the download of %s into %s failed: %s: %s\n", url.c_str(),
                     WStringToUtf8(package).c_str(), downloader.m_result.Text().c_str(),
                     WStringToUtf8(downloader.m_errorText).c_str());
        return 1;
    }
    if (!Md5Matches(package, latest)) {
        // A mismatching package is deleted so that the next run downloads it afresh.
        ForceDeleteFile(package);
        return 1;
    }
    std::printf("Package verified (MD5 %s); unpacking\n", latest.package_md5.c_str());
    int code = Uncompress(package.c_str(), installFolder.c_str(), ShowUnpackProgress, nullptr);
    if (code != UNCOMPRESS_OK) {
        std::fprintf(stderr, "demo: unpacking failed with code %d; the package stays for another try\n", code);
        return 1;
    }
    // The package is removed only after a successful unpack. The version is then read again, so
    // success means the unpacked config names the latest version.
    ForceDeleteFile(package);
    installed = InstalledVersion(installFolder);
    std::printf("Installed the game %s in %s\n", installed.c_str(), WStringToUtf8(installFolder).c_str());
    return installed == latest.game_version ? 0 : 1;
}
