/*
 * Checks the download planning of a game. It covers which package to fetch for the installed
 * version, how sizes are read, and how the size is asked of the file servers with a backup
 * address. It also covers the checks on the game's program path and on free disk space.
 * ChooseGamePackage turns the server answer (GameInfo) into one GamePackage. RunGameData then asks
 * the package's addresses for their size with HEAD requests and records the events and a final
 * timer step, which Describe and EventParams render as text and JSON. ResetInstallRoad empties the
 * state of an install before a new check.
 */
#include "GameData.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "LifecycleMessages.h"
#include "LifecycleTestKit.h"
#include "Sandbox.h"
#include "StringUtil.h"

using lifecycletest::Describe;
using lifecycletest::EventParams;
using lifecycletest::ParseJson;
using testsupport::TestHttpRequest;
using testsupport::TextReply;

namespace {

DiffPackageInfo Patch(const std::string& from, const std::string& url, const std::string& size = "40")
{
    // Each patch gets an md5 and a backup address derived from its version and address, so a row
    // can name them exactly: from 1.0.0 gives md5-1.0.0, and the backup is the address with .bak
    // appended.
    return DiffPackageInfo{from, "md5-" + from, size, "90", url, url + ".bak"};
}

GameInfo Answer(const std::string& host = "https://cdn/", const std::string& backup = "https://backup/")
{
    GameInfo info;
    info.game_version = "2.0.0";
    info.package_md5 = "FULLMD5";
    info.package_size = "1000";
    info.package_uncompress_size = "3000";
    info.package_url = host + "full.7z";
    info.package_url_backup = backup + "full.7z";
    // Two patches start from 1.0.0, and only the first one's address carries the _sdk_diff mark.
    info.diff_packages = {Patch("1.0.0", host + "p1_sdk_diff.7z"), Patch("1.5.0", host + "p15.7z"),
                          Patch("1.0.0", host + "p1-later.7z")};
    return info;
}

struct ChoiceCase {
    const char* name;
    std::string answerVersion;
    std::wstring installed;
    int kind;
    std::string url;
    std::string md5;
    std::string version;
    std::vector<std::string> backups;
    double size;
    double uncompressed;
    bool isDiff;
};

TEST(GameDataChoice, InstalledVersionAndPatchesGiveOnePackage)
{
    const std::vector<std::string> fullBackup{"https://backup/full.7z"};
    // kind is 0 for the full package, 1 for a patch and -1 for nothing to fetch. The full package
    // keeps package_size 1000 only when nothing is installed; an installed version without a
    // matching patch takes the full package with size 0. A chosen patch gets size 0 and
    // uncompressed size 90, and isDiff is true only for the _sdk_diff address.
    const ChoiceCase rows[] = {
        {"NotInstalled", "2.0.0", L"", 0, "https://cdn/full.7z", "FULLMD5", "2.0.0", fullBackup, 1000, 3000, false},
        {"FirstMatchingPatchWins",
         "2.0.0",
         L"1.0.0",
         1,
         "https://cdn/p1_sdk_diff.7z",
         "md5-1.0.0",
         "1.0.0",
         {"https://cdn/p1_sdk_diff.7z.bak"},
         0,
         90,
         true},
        {"PatchWithoutDiffMark",
         "2.0.0",
         L"1.5.0",
         1,
         "https://cdn/p15.7z",
         "md5-1.5.0",
         "1.5.0",
         {"https://cdn/p15.7z.bak"},
         0,
         90,
         false},
        {"UpToDate", "2.0.0", L"2.0.0", -1, "", "", "", {}, 0, 0, false},
        {"OtherVersionTakesFullWithoutSize", "2.0.0", L"0.9.0", 0, "https://cdn/full.7z", "FULLMD5", "2.0.0",
         fullBackup, 0, 3000, false},
        // Versions are compared as they are: letter case counts.
        {"CaseDiffers", "2.0.0-rc", L"2.0.0-RC", 0, "https://cdn/full.7z", "FULLMD5", "2.0.0-rc", fullBackup, 0, 3000,
         false},
    };
    for (const ChoiceCase& row : rows) {
        SCOPED_TRACE(row.name);
        GameInfo answer = Answer();
        answer.game_version = row.answerVersion;
        GamePackage package = ChooseGamePackage(answer, row.installed);
        EXPECT_EQ(row.kind, package.kind);
        EXPECT_EQ(row.url, package.url);
        EXPECT_EQ(row.md5, package.md5);
        EXPECT_EQ(row.version, package.version);
        EXPECT_EQ(row.backups, package.backupUrls);
        EXPECT_EQ(row.size, package.size);
        EXPECT_EQ(row.uncompressed, package.uncompressedSize);
        EXPECT_EQ(row.isDiff, package.isDiffUrl);
        // A fresh choice never points at a backup address yet and is not queued.
        EXPECT_EQ(-1, package.backupIndex);
        EXPECT_FALSE(package.queued);
    }
}

// A size is a decimal integer from 0 to the largest signed 64-bit value; anything else
// (a sign, a fraction, a number too large) is no size at all and reads as 0.
TEST(GameDataChoice, SizesAreNonNegative64BitDecimals)
{
    // The accepted 9223372036854775807 and the refused 9223372036854775808 become the same double,
    // so the limit is decided on the text, not after conversion; 9007199254740992 is exactly
    // representable.
    const std::pair<const char*, double> rows[] = {
        {"123", 123},
        {"0", 0},
        {"", 0},
        {"12a", 0},
        {" 12", 0},
        {"+5", 0},
        {"-5", 0},
        {"-9223372036854775808", 0},
        {"9007199254740992", 9007199254740992.0},
        {"9223372036854775807", 9223372036854775807.0},
        {"9223372036854775808", 0},
        {"99999999999999999999", 0},
        {"1.5", 0},
        {"1e30", 0},
    };
    for (const auto& row : rows) EXPECT_EQ(row.second, ParsePackageSize(row.first)) << '"' << row.first << '"';
}

class GameDataTest : public ::testing::Test {
protected:
    GameDataTest()
    {
        main = std::string("https://") + lifecycletest::kFilesHost + "/";
        backup = std::string("https://") + lifecycletest::kBackupHost + "/";
        request.gameInfo = Answer(main, backup);
        // RunGameData returns this generation unchanged in its result.
        request.generation = 9;
    }
    // Heads of path (as received by the one server behind both hosts), in order.
    std::vector<std::string> Asked()
    {
        std::vector<std::string> asked;
        for (const TestHttpRequest& r : services.server.Requests())
            asked.push_back(r.method + " " + r.Header("Host") + r.path);
        return asked;
    }

    lifecycletest::CServiceServer services;
    GameDataRequest request;
    std::string main;
    std::string backup;
    // Describe's text for the size event, the failed-size event and the timer step that ends every
    // run reaching it.
    const std::string kGameSize = "event launcher_mainInterface.download_file.get_game_size launcher_mainInterface";
    const std::string kSizeFailed = "event launcher_mainInterface.get_game_size.failed launcher_mainInterface";
    const std::string kArm = "arm 23 1";
};

TEST_F(GameDataTest, SizeComesFromTheServersContentLength)
{
    services.server.ServeContent("/full.7z", std::string(4321, 'x'));
    GameDataResult result = RunGameData(request);
    EXPECT_EQ(9, result.generation);
    EXPECT_FALSE(result.windowGone);
    EXPECT_EQ(4321, result.package.size);
    EXPECT_TRUE(result.sizeFromServer);
    EXPECT_EQ((std::vector<std::string>{"HEAD " + std::string(lifecycletest::kFilesHost) + "/full.7z"}), Asked());
    EXPECT_EQ((std::vector<std::string>{kGameSize, kArm}), Describe(result.steps));
    // The package size comes from the server (4321), but the event still reports the answer's
    // address and its package_size of 1000.
    EXPECT_EQ(ParseJson(R"({"size":"url:)" + main + R"(full.7z size:1000"})"), EventParams(result.steps).at(0));
}

// The largest size an answer may name is reported as itself, not as whatever a float
// conversion past the 64-bit range makes of it.
TEST_F(GameDataTest, TheLargestSizeIsReportedAsItself)
{
    request.gameInfo.package_size = "9223372036854775807";
    GameDataResult result = RunGameData(request);
    EXPECT_EQ(9223372036854775807.0, result.package.size);
    ASSERT_EQ(kGameSize, Describe(result.steps).at(0));
    EXPECT_EQ(ParseJson(R"({"size":"url:)" + main + R"(full.7z size:9223372036854775807"})"),
              EventParams(result.steps).at(0));

    // A negative text is no size, so both the package and the event read 0.
    request.gameInfo.package_size = "-1000";
    result = RunGameData(request);
    EXPECT_EQ(0, result.package.size);
    EXPECT_EQ(ParseJson(R"({"size":"url:)" + main + R"(full.7z size:0"})"), EventParams(result.steps).at(0));
}

TEST_F(GameDataTest, MainNotFoundThenBackupAnswers)
{
    request.installedGameVersion = L"1.0.0";
    services.server.Script("/p1_sdk_diff.7z", {TextReply(404, "")});
    services.server.ServeContent("/p1_sdk_diff.7z.bak", std::string(777, 'y'));
    GameDataResult result = RunGameData(request);
    EXPECT_EQ(777, result.package.size);
    EXPECT_EQ(1, result.package.kind);
    EXPECT_EQ((std::vector<std::string>{main + "p1_sdk_diff.7z", main + "p1_sdk_diff.7z.bak"}), result.sizeQueries);
    // For a patch no get_game_size event is posted. Only the main address's failure is posted,
    // naming it under url, before the backup answers with 777.
    EXPECT_EQ((std::vector<std::string>{kSizeFailed, kArm}), Describe(result.steps));
    EXPECT_EQ(ParseJson(R"({"url":")" + main + R"(p1_sdk_diff.7z"})"), EventParams(result.steps).at(0));
}

TEST_F(GameDataTest, AllFailingFullPackageFallsBackToTheAnswersSize)
{
    // Nothing serves the files: 404 from the main and the backup address.
    GameDataResult result = RunGameData(request);
    EXPECT_FALSE(result.sizeFromServer);
    EXPECT_EQ(1000, result.package.size);
    // For the full package with both addresses failing, one size event is followed by a failure
    // naming the main address under url and one naming the backup under reserve_temp. The package
    // keeps 1000 from the answer.
    EXPECT_EQ((std::vector<std::string>{kGameSize, kSizeFailed, kSizeFailed, kArm}), Describe(result.steps));
    auto params = EventParams(result.steps);
    EXPECT_EQ(ParseJson(R"({"url":")" + main + R"(full.7z"})"), params.at(1));
    EXPECT_EQ(ParseJson(R"({"reserve_temp":")" + backup + R"(full.7z"})"), params.at(2));
    EXPECT_EQ((std::vector<std::string>{"HEAD " + std::string(lifecycletest::kFilesHost) + "/full.7z",
                                        "HEAD " + std::string(lifecycletest::kBackupHost) + "/full.7z"}),
              Asked());
}

// No server names the patch's size: the answer's package_size stands, as for the full
// package; the patch's own diff_package_size is not taken, whatever it holds.
TEST_F(GameDataTest, AllFailingPatchFallsBackToThePackageSize)
{
    request.installedGameVersion = L"1.5.0";
    for (const char* own : {"40", "", "forty"}) {
        SCOPED_TRACE(own);
        request.gameInfo.diff_packages[1].diff_package_size = own;
        GameDataResult result = RunGameData(request);
        EXPECT_EQ(1, result.package.kind);
        EXPECT_FALSE(result.sizeFromServer);
        EXPECT_EQ(1000, result.package.size);
        // For the patch the fallback is also 1000, the answer's package_size, whatever
        // diff_package_size holds.
        EXPECT_EQ((std::vector<std::string>{kSizeFailed, kSizeFailed, kArm}), Describe(result.steps));
    }
}

TEST_F(GameDataTest, AnswerWithoutLengthIsAFailedQuery)
{
    services.server.Route("/full.7z", [](const TestHttpRequest&) {
        testsupport::TestHttpReply reply = TextReply(200, "");
        reply.contentLength = false;
        // A 200 reply without Content-Length that closes the connection gives no size, so the
        // query moves on to the backup and its 55 bytes.
        reply.close = true;
        return reply;
    });
    services.server.ServeContent("/full.7z.bak", std::string(55, 'z'));
    request.gameInfo.package_url_backup = backup + "full.7z.bak";
    GameDataResult result = RunGameData(request);
    EXPECT_EQ(55, result.package.size);
}

TEST_F(GameDataTest, NothingToFetchAsksNoServer)
{
    request.installedGameVersion = L"2.0.0";
    GameDataResult result = RunGameData(request);
    // Kind -1 means the installed version is current, so no request goes out and only the timer
    // step remains.
    EXPECT_EQ(-1, result.package.kind);
    EXPECT_TRUE(services.server.Requests().empty());
    EXPECT_EQ((std::vector<std::string>{kArm}), Describe(result.steps));
}

TEST_F(GameDataTest, WindowGoneAfterTheSizeEndsWithoutTheTimer)
{
    services.server.ServeContent("/full.7z", "abc");
    // The window is checked after the size query; a closed window ends the run with no steps, not
    // even the timer.
    request.windowAlive = [] { return false; };
    GameDataResult result = RunGameData(request);
    EXPECT_TRUE(result.windowGone);
    EXPECT_TRUE(result.steps.empty());

    std::atomic<bool> stop{true};
    request.windowAlive = nullptr;
    // A set stop flag ends the run before any request. The requests of the previous run are
    // cleared first, so the empty list belongs to this run alone.
    request.stop = &stop;
    services.server.ClearRequests();
    result = RunGameData(request);
    EXPECT_TRUE(result.windowGone);
    EXPECT_TRUE(services.server.Requests().empty());
}

TEST(InstallRoadReset, NewCheckEmptiesQueuesAndTotals)
{
    GameInfo info;
    info.game_version = "2";
    info.diff_packages.push_back(DiffPackageInfo());
    GamePackage package;
    package.url = "u";
    package.kind = 1;
    package.backupIndex = 0;
    package.backupUrls = {"b"};
    std::vector<std::string> downloadQueue{"a"}, downloaded{"b"};
    std::vector<std::wstring> unpackQueue{L"c"};
    std::vector<FileMd5Item> records(1);
    std::string bg = "bg";
    double total = 5000, done = 2500;
    int count = 2, unpacked = 1, isUpdate = 1;
    // Each member of the braced list points to one piece of state, and each named piece is emptied
    // or set to its start value: -1 for kind and backupIndex, 0 for counts and totals.
    ResetInstallRoad({&info, &package, &downloadQueue, &downloaded, &unpackQueue, &records, &bg, &total, &done, &count,
                      &unpacked, &isUpdate});
    EXPECT_TRUE(info.game_version.empty());
    EXPECT_TRUE(info.diff_packages.empty());
    EXPECT_EQ(-1, package.kind);
    EXPECT_EQ(-1, package.backupIndex);
    EXPECT_TRUE(package.url.empty() && package.backupUrls.empty());
    EXPECT_TRUE(downloadQueue.empty() && downloaded.empty() && unpackQueue.empty() && records.empty() && bg.empty());
    EXPECT_EQ(0, total);
    EXPECT_EQ(0, done);
    EXPECT_EQ(0, count);
    EXPECT_EQ(0, unpacked);
    EXPECT_EQ(0, isUpdate);
    // Fields the caller does not name are skipped.
    ResetInstallRoad({});
}

TEST(GameExePath, OnlyRelativePathsInsideTheInstallFolder)
{
    const std::pair<const char*, bool> rows[] = {
        {"Game.exe", true},
        {"bin\\Game.exe", true},
        {"bin/x64/Game.exe", true},
        {"Game..exe", true},
        {"", false},
        {"C:\\Windows\\calc.exe", false},
        {"C:Game.exe", false},
        {"\\Windows\\calc.exe", false},
        {"/usr/bin/sh", false},
        {"\\\\server\\share\\x.exe", false},
        {"..\\Game.exe", false},
        {"bin\\..\\..\\Game.exe", false},
        {"bin/../Game.exe", false},
        {".\\Game.exe", false},
        {"bin\\...\\Game.exe", false},
        {"bin\\.. \\Game.exe", false},
        {"bin\\\\Game.exe", false},
        {"bin\\", false},
        {"Game.exe\n", false},
        {"Game.exe|calc", false},
        // Names Windows opens as devices or as another file.
        {"NUL.exe", false},
        {"bin\\CON", false},
        {"bin/aux.exe", false},
        {"COM\xC2\xB9.exe", false},
        {"LPT\xC2\xB2", false},
        {"Game.exe.", false},
        {"Game.exe ", false},
        {"bin.\\Game.exe", false},
        {"bin \\Game.exe", false},
    };
    for (const auto& row : rows) EXPECT_EQ(row.second, IsSafeGameExePath(row.first)) << '"' << row.first << '"';

    std::wstring path;
    EXPECT_TRUE(BuildGameExePath(L"D:\\Games\\QARTEX Game\\", "bin/x64/Game.exe", path));
    // Forward slashes become backslashes, and the path is appended to the install folder as given.
    EXPECT_EQ(L"D:\\Games\\QARTEX Game\\bin\\x64\\Game.exe", path);
    EXPECT_TRUE(BuildGameExePath(L"D:\\Games", "\xE6\xB8\xB8\xE6\x88\x8F.exe", path));
    // A separator is added when the folder lacks one, and the UTF-8 name is widened.
    EXPECT_EQ(L"D:\\Games\\\u6e38\u620f.exe", path);
    EXPECT_FALSE(BuildGameExePath(L"D:\\Games\\", "..\\evil.exe", path));
    // A refused path leaves the output empty rather than holding its previous value.
    EXPECT_EQ(L"", path);
    EXPECT_FALSE(BuildGameExePath(L"", "Game.exe", path));
}

TEST(UnpackSpace, NeededAgainstFreeAtTheBoundary)
{
    CSandbox box;
    struct Guard {
        // The override is reset at scope exit even when an assertion ends the test early.
        ~Guard() { Win32SetDiskFreeSpaceOverride(L"D:", -1); }
    } guard;
    box.MakeDir(L"D:\\Games");
    const double mb = 1048576;
    // Free space counts whole megabytes: 100 MB and a little less than one more.
    Win32SetDiskFreeSpaceOverride(L"D:", 100LL * 1048576 + 1048575);
    const std::pair<double, bool> rows[] = {{100 * mb, true}, {100 * mb + 1, false}, {0, true}, {99 * mb, true}};
    for (const auto& row : rows) {
        UnpackSpace space = CheckUnpackSpace(L"D:\\Games\\", row.first);
        EXPECT_EQ(100, space.freeMb);
        // Worked: free space is 100 MB plus 1048575 bytes, counted as 100 whole MB. Needing
        // exactly 100 MB is enough, while one byte more gives neededMb just above 100 and is not.
        EXPECT_EQ(row.first / mb, space.neededMb);
        EXPECT_EQ(row.second, space.enough) << row.first;
    }
    Win32SetDiskFreeSpaceOverride(L"D:", 0);
    // With 0 free, a single byte does not fit, but needing nothing still does.
    EXPECT_FALSE(CheckUnpackSpace(L"D:\\Games\\", 1).enough);
    EXPECT_TRUE(CheckUnpackSpace(L"D:\\Games\\", 0).enough);

    // A drive that cannot be asked: the space is unknown, and the check does not block.
    box.UnmapDrive(L'Q');
    UnpackSpace unknown = CheckUnpackSpace(L"Q:\\Games\\", 5 * mb);
    // -1 marks free space that could not be read, and then enough stays true, as it does for an
    // empty path.
    EXPECT_EQ(-1, unknown.freeMb);
    EXPECT_TRUE(unknown.enough);
    EXPECT_TRUE(CheckUnpackSpace(L"", 5 * mb).enough);
}

TEST(UnpackSpace, DeepestExistingFolderOfTheInstallPath)
{
    CSandbox box;
    box.MakeDir(L"D:\\Games");
    box.UnmapDrive(L'Q');
    const std::pair<const wchar_t*, const wchar_t*> rows[] = {
        {L"D:\\Games\\QARTEX Game\\", L"D:\\Games"}, // the game's folder is made later
        {L"D:\\Games\\", L"D:\\Games"},
        {L"D:\\New\\Deeper\\QARTEX Game\\", L"D:\\"},
        {L"D:", L"D:\\"},
        {L"Q:\\Games\\", L""}, // no such drive
        {L"", L""},
    };
    // The walk goes up to the first folder that exists and drops the trailing separator except at
    // a drive root; an unmapped drive or an empty path gives an empty string.
    for (const auto& row : rows) EXPECT_EQ(row.second, DeepestExistingFolder(row.first)) << WStringToUtf8(row.first);
}

// A drive letter is no volume on this build: the space is that of the file system mounted
// at the install folder, here a small disk below the root's.
TEST(UnpackSpace, MeasuresTheFileSystemThatHoldsTheInstallFolder)
{
    CSandbox box;
    const std::string disk = box.Root() + "/disk";
    ::mkdir(disk.c_str(), 0700);
    // Mounting needs privileges the test may lack, so the test is skipped rather than failed.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m") != 0) GTEST_SKIP() << "cannot mount a small disk here";
    struct Unmount {
        std::string path;
        // MNT_DETACH unmounts even while something still uses the mount.
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    std::wstring folder = L"Z:" + Utf8ToWString(disk) + L"\\QARTEX Game\\";
    // The POSIX path is written as a Z: path with backslashes, the form an install path takes
    // here.
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    const UnpackSpace space = CheckUnpackSpace(folder, 16.0 * 1048576);
    EXPECT_FALSE(space.enough);
    // A fresh 8 MB tmpfs reports 8 whole MB free, so 16 MB does not fit and 7 MB does.
    EXPECT_EQ(8, space.freeMb);
    EXPECT_EQ(16, space.neededMb);
    EXPECT_TRUE(CheckUnpackSpace(folder, 7.0 * 1048576).enough);
}

} // namespace
