/*
 * Tests how package addresses become local file names, how a local package copy is hashed, and how
 * DecideInstallState picks one install case together with its button, status, queues and window
 * messages. Decision tests run inside a CSandbox with a CServiceServer that serves the full
 * package. File checks and size queries therefore reach only sandboxed files and the test server.
 * The fixture loads two language strings before any decision because the reinstall case builds its
 * version line from them. Recorded steps are compared as text through Describe, and their
 * parameters through EventParams.
 */
#include "InstallState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LifecycleTestKit.h"
#include "PathUtil.h"
#include "Sandbox.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/FileMd5Item.h"

using lifecycletest::Describe;
using lifecycletest::EventParams;
using lifecycletest::OwnMd5Hex;

namespace {

using lifecycletest::kInstall;
// Package() gives kind 0 only to kFullPath, so both patch paths get kind 1. Only kPatchPath
// contains "_sdk_diff" and sets isDiffUrl. The decision table expects that difference to choose
// between posting the auto-update message and setting postUpdatePop.
const char kFullPath[] = "/packages/QARTEX_2.0.0.7z";
const char kPatchPath[] = "/packages/QARTEX_1.0.0_2.0.0_sdk_diff.7z";
const char kPlainPatchPath[] = "/packages/QARTEX_1.0.0_2.0.0.7z";

using lifecycletest::Files;

// The sizes are strings in the answer. The reinstall test expects them back as the numbers 5000
// and 9000 in the rebuilt package. The A2b row's download total of 5000 also comes from
// package_size.
GameInfo InstalledGameAnswer()
{
    GameInfo info;
    info.game_version = "2.0.0";
    info.game_exe = "QARTEX.exe";
    info.package_md5 = "0123456789abcdef0123456789abcdef";
    info.package_size = "5000";
    info.package_uncompress_size = "9000";
    info.package_url = Files(kFullPath);
    info.package_url_backup = "https://" + std::string(lifecycletest::kBackupHost) + "/backup" + kFullPath;
    return info;
}

// The rows pin which last path segments pass. A name may hold blanks or inner double dots. It is
// rejected if it is empty, only dots, or has a backslash, colon, query, control character, <, >,
// quote or star. A trailing blank or dot also rejects it. So does a reserved device stem in any
// letter case, even with an extension or a blank before it ("Nul .7z"). "conference.7z" passes
// because only a whole stem such as "con" counts.
TEST(PackageFileName, OnlyPlainFileNamesOfTheAddress)
{
    const std::pair<const char*, const char*> rows[] = {
        {"https://cdn/packages/QARTEX_2.0.0.7z", "QARTEX_2.0.0.7z"},
        {"QARTEX_2.0.0.7z", "QARTEX_2.0.0.7z"},
        {"https://cdn/p/name with blanks.7z", "name with blanks.7z"},
        {"https://cdn/p/a..b.7z", "a..b.7z"},
        {"https://cdn/p/conference.7z", "conference.7z"},
        {"", ""},
        {"https://cdn/p/", ""},
        {"https://cdn/p/..", ""},
        {"https://cdn/p/.", ""},
        {"https://cdn/p/...", ""},
        {"https://cdn/p/..\\..\\evil.7z", ""},
        {"https://cdn/p/C:evil.7z", ""},
        {"https://cdn/p/CON", ""},
        {"https://cdn/p/con.7z", ""},
        {"https://cdn/p/Nul .7z", ""},
        {"https://cdn/p/AUX", ""},
        {"https://cdn/p/LPT9.7z", ""},
        {"https://cdn/p/com1", ""},
        {"https://cdn/p/game.7z?sign=1", ""},
        {"https://cdn/p/game.7z ", ""},
        {"https://cdn/p/game.7z.", ""},
        {"https://cdn/p/ga\tme.7z", ""},
        {"https://cdn/p/ga<me>.7z", ""},
        {"https://cdn/p/ga\"me.7z", ""},
        {"https://cdn/p/ga*me.7z", ""},
    };
    // The input is streamed in quotes so that empty and trailing-blank inputs are visible in a
    // failure message.
    for (const auto& row : rows) EXPECT_EQ(row.second, PackageFileName(row.first)) << '"' << row.first << '"';

    std::wstring path;
    EXPECT_TRUE(PackageLocalPath(kInstall, "https://cdn/p/QARTEX_2.0.0.7z", path));
    EXPECT_EQ(kInstall + L"QARTEX_2.0.0.7z", path);
    // The folder has no trailing backslash here, and the joined path still gets exactly one:
    // "D:\\Games" plus "x.7z" gives "D:\\Games\\x.7z".
    EXPECT_TRUE(PackageLocalPath(L"D:\\Games", "https://cdn/p/x.7z", path));
    EXPECT_EQ(L"D:\\Games\\x.7z", path);
    // The output still holds the previous result at this point, so the empty expectation shows
    // that a rejected name clears it as well as returning false.
    EXPECT_FALSE(PackageLocalPath(kInstall, "https://cdn/p/..", path));
    EXPECT_EQ(L"", path);
    // An empty install folder is refused even though the file name itself is acceptable.
    EXPECT_FALSE(PackageLocalPath(L"", "https://cdn/p/x.7z", path));
}

TEST(LocalHash, HashesTheLocalCopyOrReportsNone)
{
    CSandbox box;
    // The content is known, so OwnMd5Hex gives the expected hash independently of the code under
    // test.
    const std::string bytes(200000, 'z');
    box.WriteFile(kInstall + L"QARTEX_2.0.0.7z", bytes);
    struct Row {
        const char* name;
        std::string url;
        std::string localPath;
        std::string md5;
        bool unsafe;
        // The default lets only the last row override the folder.
        std::wstring installPath = kInstall;
    };
    // A missing file still reports the path it looked for, with an empty hash. A rejected name
    // sets unsafeName and gives no path. An empty address or an empty folder gives neither, and
    // does not set unsafeName.
    const Row rows[] = {
        {"Present", Files(kFullPath), WStringToUtf8(kInstall) + "QARTEX_2.0.0.7z", OwnMd5Hex(bytes), false},
        {"Missing", Files(kPatchPath), WStringToUtf8(kInstall) + "QARTEX_1.0.0_2.0.0_sdk_diff.7z", "", false},
        {"NoPackage", "", "", "", false},
        {"UnsafeName", "https://cdn/p/..", "", "", true},
        // No install folder chosen yet: no local copy, and the address is not to blame.
        {"NoInstallFolder", Files(kFullPath), "", "", false, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LocalHashRequest request;
        request.installPath = row.installPath;
        request.url = row.url;
        // The generation must come back unchanged in the result and as the first parameter of the
        // posted message: 7 becomes "post 1132 7 0".
        request.generation = 7;
        LocalHashResult result = HashLocalPackage(request);
        EXPECT_EQ(7, result.generation);
        EXPECT_FALSE(result.stopped);
        EXPECT_EQ(row.unsafe, result.unsafeName);
        EXPECT_EQ(row.localPath, result.localPath);
        EXPECT_EQ(row.md5, result.localMd5);
        // The message carries the check it belongs to: the window drops that of an older check.
        EXPECT_EQ(std::vector<std::string>{"post 1132 7 0"}, Describe(result.steps));
    }
}

TEST(LocalHash, StopFlagEndsItWithoutTheMessage)
{
    CSandbox box;
    box.WriteFile(kInstall + L"QARTEX_2.0.0.7z", std::string(1 << 20, 'z'));
    // The flag is set before the call starts, so the worker stops before hashing anything. It
    // reports stopped, returns no hash and posts nothing.
    std::atomic<bool> stop{true};
    LocalHashRequest request;
    request.installPath = kInstall;
    request.url = Files(kFullPath);
    request.stop = &stop;
    LocalHashResult result = HashLocalPackage(request);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.steps.empty());
    EXPECT_EQ("", result.localMd5);
}

class InstallDecisionTest : public ::testing::Test {
protected:
    // The package is served with 4321 bytes so that a size taken from the server is told apart
    // from the answer's 5000. The records path uses the answer's version, 2.0.0.
    InstallDecisionTest()
    {
        CResourceRegistry::GetInstance()->LoadLanguage(
            R"({"LUANCHER_UPDATE_VERSION":"Current Version: %s Latest Version: %s","NO_VERSION":"N/A"})");
        services.server.ServeContent(kFullPath, std::string(4321, 'f'));
        recordsPath = GetFileMd5ListPath(L"2.0.0");
    }

    // This writes the executable, the version file and the records list that a finished install
    // leaves behind. The Reinstall row shows that a missing executable alone is enough to leave
    // the Ready case.
    void InstallGame()
    {
        box.WriteFile(kInstall + L"QARTEX.exe", "MZ");
        box.WriteFile(kInstall + L"QARTEX_config.ini", "[GAME]\r\ngameversion=2.0.0\r\n");
        WriteFileMd5List(recordsPath, {FileMd5Item{Files(kFullPath), "QARTEX_2.0.0.7z", "ABC"}});
    }

    InstallDecisionRequest Request(const GamePackage& package, const std::wstring& installed)
    {
        InstallDecisionRequest request;
        request.package = package;
        request.gameInfo = InstalledGameAnswer();
        request.installPath = kInstall;
        request.installedVersion = installed;
        // Any generation works if it is echoed. The decision tests expect 3 back in
        // decision.generation.
        request.generation = 3;
        return request;
    }

    CSandbox box;
    lifecycletest::CServiceServer services;
    std::wstring recordsPath;
};

// This builds a package the way an earlier check would leave it. localPath is filled only when
// localMd5 is non-empty, so an empty localMd5 stands for having no local copy. The size 777 is the
// download total the table expects for every row that queues this package.
GamePackage Package(const std::string& path, const std::string& localMd5, const std::string& md5)
{
    GamePackage package;
    package.url = Files(path);
    package.md5 = md5;
    package.backupUrls = {package.url + ".bak"};
    package.size = 777;
    package.kind = path == kFullPath ? 0 : 1;
    package.isDiffUrl = package.url.find("_sdk_diff") != std::string::npos;
    std::wstring local;
    PackageLocalPath(kInstall, package.url, local);
    package.localPath = localMd5.empty() ? std::string() : WStringToUtf8(local);
    package.localMd5 = localMd5;
    return package;
}

// Every decision ends with these three steps in this order: the status event, the kill step, then
// the auto-execute post.
const char kStatus[] = "event launcher_mainInterface.0.show launcher_mainInterface";
const char kAutoExecute[] = "post 1159 0 0";
const char kKillDots[] = "kill 24";

// Every row of the decision on files in a sandbox: the one main button, the status, the
// remembered button, the queues and totals, and WM_AUTO_EXECUTE always near the end.
TEST_F(InstallDecisionTest, EachCaseShowsItsOneButton)
{
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    struct Row {
        const char* name;
        GamePackage package;
        std::wstring installed;
        bool gameFiles;
        InstallCase state;
        const wchar_t* button;
        bool enabled;
        int status;
        const wchar_t* autoButton;
        size_t downloads;
        size_t unpacks;
        double total;
        bool autoUpdate;
        bool updatePop;
    };
    // In A1 the local MD5 is the lower-case form of the server's upper-case one and still matches,
    // so the full package is unpacked instead of fetched. B1b's local MD5 differs, so the partial
    // file is continued, and B1a has no copy and downloads. The B2 rows differ only in the
    // address: the sdk diff posts the auto-update message. The plain patch sets postUpdatePop, and
    // only without a partial copy does it remember btn_updategame for auto-execution.
    const Row rows[] = {
        {"A1CompletePackageOnDisk", Package(kFullPath, md5, "0123456789ABCDEF0123456789ABCDEF"), L"", false,
         InstallCase::Unpack, L"btn_startgame", false, 2, L"", 0, 1, 0, false, false},
        {"A2aReady", GamePackage(), L"2.0.0", true, InstallCase::Ready, L"btn_startgame", true, 3, L"btn_startgame", 0,
         0, 0, false, false},
        {"A2bFilesMissing", GamePackage(), L"2.0.0", false, InstallCase::Reinstall, L"btn_download", true, 4,
         L"btn_download", 1, 0, 5000, false, false},
        {"B1aDownload", Package(kFullPath, "", md5), L"", false, InstallCase::Download, L"btn_download", true, 4,
         L"btn_download", 1, 0, 777, false, false},
        {"B1bContinue", Package(kFullPath, "ffffffffffffffffffffffffffffffff", md5), L"", false, InstallCase::Continue,
         L"btn_continuedownload", true, 5, L"", 1, 0, 777, false, false},
        {"B2UpdateSdkDiff", Package(kPatchPath, "", md5), L"1.0.0", true, InstallCase::Update, L"btn_updategame", true,
         6, L"", 1, 0, 777, true, false},
        {"B2UpdatePlain", Package(kPlainPatchPath, "", md5), L"1.0.0", true, InstallCase::Update, L"btn_updategame",
         true, 6, L"btn_updategame", 1, 0, 777, false, true},
        {"B2UpdatePlainPartial", Package(kPlainPatchPath, "ffffffffffffffffffffffffffffffff", md5), L"1.0.0", true,
         InstallCase::Update, L"btn_updategame", true, 6, L"", 1, 0, 777, false, true},
        // An answer without an MD5 never matches a local file: it is fetched again.
        {"EmptyServerMd5Downloads", Package(kFullPath, md5, ""), L"", false, InstallCase::Continue,
         L"btn_continuedownload", true, 5, L"", 1, 0, 777, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The sandbox keeps files from one row to the next, so each row starts from no install.
        // Otherwise an earlier row's executable would turn later rows into Ready.
        ForceDeleteFile(kInstall + L"QARTEX.exe");
        ForceDeleteFile(kInstall + L"QARTEX_config.ini");
        ForceDeleteFile(recordsPath);
        if (row.gameFiles) InstallGame();
        // The Reinstall row needs the records and version file present without the executable,
        // since that is the state the case detects.
        if (row.state == InstallCase::Reinstall) {
            // The records survive the missing executable only until the decision.
            WriteFileMd5List(recordsPath, {FileMd5Item{Files(kFullPath), "QARTEX_2.0.0.7z", "ABC"}});
            box.WriteFile(kInstall + L"QARTEX_config.ini", "[GAME]\r\ngameversion=2.0.0\r\n");
        }

        InstallDecision decision = DecideInstallState(Request(row.package, row.installed));
        EXPECT_EQ(3, decision.generation);
        EXPECT_EQ(row.state, decision.state);
        EXPECT_EQ(row.button, decision.mainButton);
        EXPECT_EQ(row.enabled, decision.mainButtonEnabled);
        EXPECT_EQ(row.status, decision.status);
        EXPECT_EQ(row.autoButton, decision.autoExecuteButton);
        EXPECT_EQ(row.downloads, decision.downloadQueue.size());
        EXPECT_EQ(row.unpacks, decision.unpackQueue.size());
        EXPECT_EQ(row.total, decision.totalDownloadSize);
        // The package count must equal the number of queued unpacks: 1 for A1 and 0 for every
        // other row.
        EXPECT_EQ(row.unpacks, static_cast<size_t>(decision.packageCount));
        EXPECT_EQ(row.state == InstallCase::Unpack, decision.startUnpack);
        EXPECT_EQ(row.updatePop, decision.postUpdatePop);
        EXPECT_EQ(row.state == InstallCase::Update, decision.setIsUpdate);
        EXPECT_EQ(row.state == InstallCase::Update, decision.clearStoredPackage);
        // Every case except Unpack returns the window to idle.
        EXPECT_EQ(row.state != InstallCase::Unpack, decision.setIdle);
        const bool downloads = row.downloads > 0;
        // The job is reset exactly when something is queued for download, and then its total
        // equals the queued size.
        EXPECT_EQ(downloads, decision.resetJob);
        if (downloads) {
            EXPECT_EQ(row.total, decision.jobTotal);
        }
        // Only Continue sets the current download address, to the package address in wide form.
        EXPECT_EQ(row.state == InstallCase::Continue, decision.setCurrentDownloadUrl);
        if (row.state == InstallCase::Continue) {
            EXPECT_EQ(Utf8ToWString(row.package.url), decision.currentDownloadUrl);
        }
        if (row.state == InstallCase::Unpack) {
            EXPECT_TRUE(decision.package.queued);
            EXPECT_EQ(Utf8ToWString(row.package.localPath), decision.unpackQueue[0]);
            // Both MD5s are upper-cased in place and stay so.
            EXPECT_EQ("0123456789ABCDEF0123456789ABCDEF", decision.package.localMd5);
        }

        const std::vector<std::string> steps = Describe(decision.steps);
        // At least three steps must exist before the last three are indexed.
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(kAutoExecute, steps.back()) << "WM_AUTO_EXECUTE is posted after every decision, last";
        EXPECT_EQ(kKillDots, steps[steps.size() - 2]);
        EXPECT_EQ(kStatus, steps[steps.size() - 3]);
        // The status is also the "status" parameter of the last event, which is the closing status
        // event.
        EXPECT_EQ(row.status, EventParams(decision.steps).back()["status"].asInt());
        const bool autoUpdatePosted = std::find(steps.begin(), steps.end(), "post 1157 0 0") != steps.end();
        EXPECT_EQ(row.autoUpdate, autoUpdatePosted);
        // The auto-execute message is posted exactly once, not once per branch taken.
        EXPECT_EQ(1, std::count(steps.begin(), steps.end(), kAutoExecute));
    }
}

TEST_F(InstallDecisionTest, ReinstallForgetsTheInstallAndOffersTheFullPackage)
{
    WriteFileMd5List(recordsPath, {FileMd5Item{Files(kFullPath), "QARTEX_2.0.0.7z", "ABC"}});
    box.WriteFile(kInstall + L"QARTEX_config.ini", "[GAME]\r\ngameversion=2.0.0\r\n");
    // The executable is gone; the version file is still there.
    InstallDecision decision = DecideInstallState(Request(GamePackage(), L"2.0.0"));

    ASSERT_EQ(InstallCase::Reinstall, decision.state);
    // The records are read first and then deleted, which is why unpackRecords ends empty.
    EXPECT_TRUE(decision.recordsRead);
    EXPECT_TRUE(decision.unpackRecords.empty());
    EXPECT_TRUE(decision.recordsDeleted);
    EXPECT_TRUE(decision.versionFileDeleted);
    EXPECT_FALSE(IsFileExist(recordsPath.c_str()));
    EXPECT_FALSE(box.Exists(kInstall + L"QARTEX_config.ini"));
    EXPECT_TRUE(decision.forgetInstalledVersion);
    EXPECT_TRUE(decision.clearProgressTexts);
    // The current version shows the "N/A" text because the installed version is forgotten.
    EXPECT_EQ(L"Current Version: N/A Latest Version: 2.0.0", decision.versionLine);

    // The package is rebuilt from the service answer alone: kind 0, its address, MD5, backup
    // address, version and both sizes.
    const GameInfo answer = InstalledGameAnswer();
    EXPECT_EQ(0, decision.package.kind);
    EXPECT_EQ(answer.package_url, decision.package.url);
    EXPECT_EQ(answer.package_md5, decision.package.md5);
    EXPECT_EQ(std::vector<std::string>{answer.package_url_backup}, decision.package.backupUrls);
    EXPECT_EQ("2.0.0", decision.package.version);
    EXPECT_EQ(9000, decision.package.uncompressedSize);
    // The decision never waits on a server: the answer's size stands until the size
    // worker's message brings the server's.
    EXPECT_EQ(5000, decision.package.size);
    EXPECT_TRUE(decision.queryReinstallSize);
    EXPECT_TRUE(decision.sizeQueries.empty());
    EXPECT_EQ(std::vector<std::string>{answer.package_url}, decision.downloadQueue);
    EXPECT_EQ(5000, decision.jobTotal);
    // A null stop flag lets the query run to the end. The server serves the primary address, so
    // only that address is queried and 4321 replaces the answer's 5000.
    const ReinstallSizeResult size = QueryReinstallSize(answer, decision.package, 7, nullptr);
    EXPECT_EQ(7, size.generation);
    EXPECT_FALSE(size.stopped);
    EXPECT_EQ(4321, size.size) << "the size the server gives";
    EXPECT_EQ(std::vector<std::string>{answer.package_url}, size.sizeQueries);

    const std::vector<std::string> steps = Describe(decision.steps);
    // The steps are the failure event followed by the three closing steps every decision ends
    // with.
    ASSERT_EQ(4u, steps.size());
    EXPECT_EQ("event launcher_mainInterface.get_game_path.failed launcher_mainInterface", steps[0]);
    // The error names both paths that were checked, the executable and the version file, joined in
    // one text.
    const std::string error = EventParams(decision.steps)[0]["error"].asString();
    EXPECT_EQ("game exe miss: " + WStringToUtf8(kInstall) +
                  "QARTEX.exe,or game version config miss: " + WStringToUtf8(kInstall) + "QARTEX_config.ini",
              error);
}

// An answer without a package (a service that names none, or a check emptied by a newer
// one) could never put back what the reinstall deletes: the files stay and the window
// says it cannot download.
TEST_F(InstallDecisionTest, AnswerWithoutAPackageNeverTakesTheReinstall)
{
    WriteFileMd5List(recordsPath, {FileMd5Item{Files(kFullPath), "QARTEX_2.0.0.7z", "ABC"}});
    box.WriteFile(kInstall + L"QARTEX_config.ini", "[GAME]\r\ngameversion=2.0.0\r\n");
    // There are two variants: only the package address is cleared, or the whole answer is empty,
    // which also empties the version and the executable name.
    for (const bool emptied : {false, true}) {
        InstallDecisionRequest request = Request(GamePackage(), L"2.0.0");
        request.gameInfo.package_url.clear();
        if (emptied) request.gameInfo = GameInfo(); // also the records' version and the executable's name
        InstallDecision decision = DecideInstallState(request);
        // Without an address there is nothing to download. The case is NoPackage with a disabled
        // button, nothing is deleted or forgotten, and the auto-execute post still comes last.
        EXPECT_EQ(InstallCase::NoPackage, decision.state) << emptied;
        EXPECT_EQ(L"btn_cannotdown", decision.mainButton);
        EXPECT_FALSE(decision.mainButtonEnabled);
        EXPECT_FALSE(decision.versionFileDeleted);
        EXPECT_FALSE(decision.recordsDeleted);
        EXPECT_FALSE(decision.forgetInstalledVersion);
        EXPECT_TRUE(decision.downloadQueue.empty());
        EXPECT_TRUE(decision.sizeQueries.empty());
        EXPECT_TRUE(box.Exists(kInstall + L"QARTEX_config.ini"));
        EXPECT_TRUE(IsFileExist(recordsPath.c_str()));
        EXPECT_EQ(kAutoExecute, Describe(decision.steps).back());
    }
}

TEST_F(InstallDecisionTest, ReinstallFallsBackToTheAnswerSizeWhenNoServerTellsIt)
{
    GameInfo answer = InstalledGameAnswer();
    InstallDecisionRequest request = Request(GamePackage(), L"2.0.0");
    // Both addresses name files the test server lacks. Each is asked in turn and each failure
    // posts its own get_game_size.failed event. The size then falls back to the answer's 5000,
    // with sizeFromServer false.
    request.gameInfo.package_url = Files("/packages/missing.7z");
    request.gameInfo.package_url_backup = Files("/backup/missing.7z");
    InstallDecision decision = DecideInstallState(request);
    ASSERT_EQ(InstallCase::Reinstall, decision.state);
    const ReinstallSizeResult size = QueryReinstallSize(request.gameInfo, decision.package, 1, nullptr);
    EXPECT_EQ(5000, size.size);
    EXPECT_FALSE(size.sizeFromServer);
    EXPECT_EQ(2u, size.sizeQueries.size());
    const std::vector<std::string> steps = Describe(size.steps);
    ASSERT_EQ(2u, steps.size());
    EXPECT_EQ("event launcher_mainInterface.get_game_size.failed launcher_mainInterface", steps[0]);
    EXPECT_EQ("event launcher_mainInterface.get_game_size.failed launcher_mainInterface", steps[1]);
}

TEST_F(InstallDecisionTest, RecordsFileFollowsTheAnswersVersionAndOnlyPlainVersionText)
{
    InstallGame();
    InstallDecision decision = DecideInstallState(Request(GamePackage(), L"2.0.0"));
    ASSERT_EQ(InstallCase::Ready, decision.state);
    // The records path for an ordinary version is the one the fixture built for "2.0.0". The
    // single record read back is the one InstallGame wrote.
    EXPECT_EQ(recordsPath, decision.recordsPath);
    EXPECT_TRUE(decision.recordsRead);
    ASSERT_EQ(1u, decision.unpackRecords.size());
    EXPECT_EQ(Files(kFullPath), decision.unpackRecords[0].strurl);

    // A version that could name another file has no records file at all: nothing is read,
    // and the reinstall deletes nothing outside the records folder.
    const std::wstring outside = GetDocumentsSubDir(L"\\QARTEX\\") + L"default.conf";
    box.WriteFile(outside, "[SETTING]\r\n");
    // These versions are rejected: traversal with either slash, an empty text, or a blank inside.
    // Each gives an empty records path, so nothing is read or deleted, and the file in the
    // documents folder survives.
    for (const char* version : {"../default.conf", "..\\default.conf", "2.0.0/../../x", "", "2.0 0"}) {
        SCOPED_TRACE(version);
        InstallDecisionRequest request = Request(GamePackage(), L"2.0.0");
        request.gameInfo.game_version = version;
        // The executable is removed on each pass so the decision reaches the reinstall branch,
        // which is the one that would delete records. With the game still present the case would
        // be Ready and deletion would never be tried.
        ForceDeleteFile(kInstall + L"QARTEX.exe");
        InstallDecision hostile = DecideInstallState(request);
        EXPECT_EQ(L"", hostile.recordsPath);
        EXPECT_FALSE(hostile.recordsRead);
        EXPECT_FALSE(hostile.recordsDeleted);
        EXPECT_TRUE(IsFileExist(outside.c_str()));
    }
}

TEST_F(InstallDecisionTest, UnsafeGameExeCountsAsMissing)
{
    InstallGame();
    box.WriteFile(L"D:\\Games\\QARTEX.exe", "MZ");
    InstallDecisionRequest request = Request(GamePackage(), L"2.0.0");
    // An executable name that climbs out of the install folder counts as missing. The case becomes
    // Reinstall, and the file placed at D:\\Games is left in place.
    request.gameInfo.game_exe = "..\\QARTEX.exe";
    InstallDecision decision = DecideInstallState(request);
    EXPECT_EQ(InstallCase::Reinstall, decision.state);
    EXPECT_TRUE(box.Exists(L"D:\\Games\\QARTEX.exe"));
}

} // namespace
