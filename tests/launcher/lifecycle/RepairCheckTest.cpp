/*
 * Tests the repair check. RunRepairCheck fetches the version file from the main or the backup
 * address into the install folder and parses it through CGameVerOperator. It then hashes each
 * listed file and lists the ones that are missing or different, posting progress through a
 * callback and ending with one window-message step. The fixture runs the check against a sandbox
 * and a service server at fixed addresses and records every post. HashListedFiles,
 * RepairHashWorkers and CGameVerOperator are also tested on their own: several worker threads, the
 * stop flag, missing members and totals that must not wrap.
 */
#include "RepairCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "CGameVerOperator.h"
#include "LifecycleMessages.h"
#include "LifecycleTestKit.h"
#include "Sandbox.h"
#include "StringUtil.h"

using lifecycletest::Describe;
using lifecycletest::GetCount;
using lifecycletest::OwnMd5Hex;

using lifecycletest::OwnMd5HexUpper;

namespace {

using lifecycletest::kInstall;
const char kConfigPath[] = "/repair/version_files.json";
const char kBackupConfigPath[] = "/backup/repair/version_files.json";

// Entry builds one entry of the version list as JSON text, with a fixed timestamp that the tests
// read back.
std::string Entry(const std::string& file, const std::string& md5, long long size)
{
    return "{\"file\": \"" + file + "\", \"md5\": \"" + md5 + "\", \"size\": " + std::to_string(size) +
           ", \"timestamp\": 1700000000}";
}

// VersionFile wraps the entries into a version file with game_version 2.0.0, separating entries
// with a comma and a line break.
std::string VersionFile(const std::vector<std::string>& entries)
{
    std::string list;
    for (const std::string& e : entries) list += (list.empty() ? "" : ",\n") + e;
    return "{\"game_version\": \"2.0.0\", \"version_files\": [\n" + list + "\n]}";
}

// Addresses supplies the main and backup addresses of the version file and of the game files. A
// listed file's addresses are these bases plus '/' plus its listed path.
GameInfo Addresses()
{
    GameInfo info;
    info.config_url = std::string("https://") + lifecycletest::kServiceHost + kConfigPath;
    info.config_url_backup = std::string("https://") + lifecycletest::kBackupHost + kBackupConfigPath;
    info.game_file_url = "https://cdn.lifecycle.test/files/2.0.0";
    info.game_file_url_backup = "https://backup.lifecycle.test/files/2.0.0";
    return info;
}

// Posted holds one call of the post callback and is compared field by field against the expected
// sequence.
struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted& o) const { return message == o.message && wParam == o.wParam && lParam == o.lParam; }
};

class RepairCheckTest : public ::testing::Test {
protected:
    // Run checks kInstall against Addresses() and appends every post to m_posts. The stop flag
    // stays null unless the test passes one.
    RepairCheckResult Run(const std::atomic<bool>* stop = nullptr)
    {
        RepairCheckRequest request;
        request.installPath = kInstall;
        request.gameInfo = Addresses();
        request.stop = stop;
        request.post = [this](UINT message, WPARAM wParam, LPARAM lParam) {
            m_posts.push_back({message, wParam, lParam});
        };
        return RunRepairCheck(request);
    }
    // Files returns the names of the listed files, in the order the result keeps them.
    std::vector<std::string> Files(const RepairCheckResult& result) const
    {
        std::vector<std::string> files;
        for (const VersionFileInfo& info : result.repairFiles) files.push_back(info.file);
        return files;
    }

    CSandbox m_box;
    lifecycletest::CServiceServer m_services;
    std::vector<Posted> m_posts;
};

// Game.exe matches, a.pak differs, b.pak is missing and lower.dat is listed with a lower-case
// digest. The three files that need repair come back in list order, and their sizes add up to 23 +
// 1000 + 14 = 1037.
TEST_F(RepairCheckTest, MissingAndDifferentFilesAreListedWithTheirSizesAndAddresses)
{
    const std::string same = "the same bytes", changed = "bytes the services know";
    m_box.WriteFile(kInstall + L"Game.exe", same);
    m_box.WriteFile(kInstall + L"data\\maps\\a.pak", "someone changed this file");
    m_box.WriteFile(kInstall + L"lower.dat", same);
    m_services.server.ServeContent(kConfigPath, VersionFile({
                                                    Entry("Game.exe", OwnMd5HexUpper(same), 14),
                                                    Entry("data/maps/a.pak", OwnMd5HexUpper(changed), 23),
                                                    Entry("missing/b.pak", OwnMd5HexUpper(changed), 1000),
                                                    // The list is upper case: a lower-case MD5 never matches.
                                                    Entry("lower.dat", OwnMd5Hex(same), 14),
                                                }));

    const RepairCheckResult result = Run();

    EXPECT_FALSE(result.stopped);
    EXPECT_FALSE(result.configFailed);
    EXPECT_EQ("2.0.0", result.gameVersion);
    EXPECT_EQ((std::vector<std::string>{"data/maps/a.pak", "missing/b.pak", "lower.dat"}), Files(result));
    EXPECT_EQ(23 + 1000 + 14, result.repairTotalSize);
    ASSERT_EQ(3u, result.repairFiles.size());
    const VersionFileInfo& nested = result.repairFiles[0];
    // The local path uses backslashes, while the download addresses keep the list's forward
    // slashes.
    EXPECT_EQ(WStringToUtf8(kInstall) + "data\\maps\\a.pak", nested.localPath);
    EXPECT_EQ("https://cdn.lifecycle.test/files/2.0.0/data/maps/a.pak", nested.url);
    EXPECT_EQ("https://backup.lifecycle.test/files/2.0.0/data/maps/a.pak", nested.backupUrl);
    EXPECT_EQ(1700000000, nested.timestamp);
    // Progress is posted as (done, total), from 0 of 4 up to 4 of 4, which is one more post than
    // there are files.
    EXPECT_EQ((std::vector<Posted>{{WM_REPAIR_CHECK_PROGRESS, 0, 4},
                                   {WM_REPAIR_CHECK_PROGRESS, 1, 4},
                                   {WM_REPAIR_CHECK_PROGRESS, 2, 4},
                                   {WM_REPAIR_CHECK_PROGRESS, 3, 4},
                                   {WM_REPAIR_CHECK_PROGRESS, 4, 4}}),
              m_posts);
    // After the hashing, a single step posts WM_REPAIR_DOWNLOAD_START with both parameters 0.
    EXPECT_EQ((std::vector<std::string>{"post " + std::to_string(WM_REPAIR_DOWNLOAD_START) + " 0 0"}),
              Describe(result.steps));
    // The version file stays in the install folder after the check.
    EXPECT_TRUE(m_box.Exists(RepairVersionFilePath(kInstall)));
}

TEST_F(RepairCheckTest, NothingToRepairStillStartsTheDownloadStep)
{
    m_box.WriteFile(kInstall + L"Game.exe", "game");
    // Comments are allowed, a line comment ends with its line.
    m_services.server.ServeContent(kConfigPath, "// the build's files\n{\"version_files\": [ /* one */\n" +
                                                    Entry("Game.exe", OwnMd5HexUpper("game"), 4) + "]}");
    const RepairCheckResult result = Run();
    EXPECT_FALSE(result.configFailed);
    EXPECT_TRUE(result.repairFiles.empty());
    // The total is 0 when nothing is listed, and the final step is the same one that is posted
    // when files are listed.
    EXPECT_EQ(0, result.repairTotalSize);
    EXPECT_EQ((std::vector<std::string>{"post " + std::to_string(WM_REPAIR_DOWNLOAD_START) + " 0 0"}),
              Describe(result.steps));
}

TEST_F(RepairCheckTest, TheBackupAddressServesWhenTheMainOneFailsAndBothFailingIsAConfigurationFailure)
{
    const std::string text = VersionFile({Entry("Game.exe", OwnMd5HexUpper("x"), 1)});
    m_services.server.ServeContent(kBackupConfigPath, text);
    m_box.WriteFile(RepairVersionFilePath(kInstall), "a version file of an earlier check");
    // The main path was never given content, so the backup serves. Its text replaces the version
    // file left by an earlier check.
    RepairCheckResult result = Run();
    EXPECT_FALSE(result.configFailed);
    EXPECT_EQ((std::vector<std::string>{"Game.exe"}), Files(result));
    // The main address was tried only once before the backup, and the backup was also asked only
    // once.
    EXPECT_EQ(1u, GetCount(m_services.server, kConfigPath));
    EXPECT_EQ(1u, GetCount(m_services.server, kBackupConfigPath));
    EXPECT_EQ(text, m_box.ReadFile(RepairVersionFilePath(kInstall)));

    // From here on the backup answers 503 too, so neither address delivers a version file.
    m_services.server.Route(kBackupConfigPath, [](const testsupport::TestHttpRequest&) {
        testsupport::TestHttpReply reply;
        reply.status = 503;
        reply.body = "busy";
        return reply;
    });
    m_posts.clear();
    result = Run();
    EXPECT_TRUE(result.configFailed);
    EXPECT_TRUE(result.repairFiles.empty());
    EXPECT_EQ((std::vector<std::string>{"post " + std::to_string(WM_REPAIR_CONFIG_FAILED) + " 0 0"}),
              Describe(result.steps));
    // A configuration failure posts no progress at all, so no file was hashed.
    EXPECT_TRUE(m_posts.empty());
    EXPECT_FALSE(m_box.Exists(RepairVersionFilePath(kInstall))) << "no stale version file is left to be read";
}

// In every case the version file is rejected as a whole. The reasons are text that is not JSON, no
// list, an empty list or wrong member types. A path that is absolute, climbs out, names a drive,
// uses backslashes or has an empty part is also rejected.
TEST_F(RepairCheckTest, AnUnreadableVersionFileIsAConfigurationFailureAndNothingIsHashed)
{
    const std::string md5 = OwnMd5HexUpper("x");
    const std::pair<const char*, std::string> cases[] = {
        {"NotJson", "<html>busy</html>"},
        {"NoList", "{\"game_version\": \"2.0.0\"}"},
        {"EmptyList", "{\"version_files\": []}"},
        {"ListNotArray", "{\"version_files\": {\"file\": \"Game.exe\"}}"},
        {"SizeAsText", "{\"version_files\": [{\"file\": \"Game.exe\", \"md5\": \"" + md5 + "\", \"size\": \"12\"}]}"},
        {"FileAsObject", "{\"version_files\": [{\"file\": {}, \"md5\": \"" + md5 + "\", \"size\": 1}]}"},
        {"ElementNotObject", "{\"version_files\": [\"Game.exe\"]}"},
        // Entries that would be written outside the install folder.
        {"Absolute", VersionFile({Entry("/etc/cron.d/job", md5, 1)})},
        {"Climbs", VersionFile({Entry("data/../../../outside.dll", md5, 1)})},
        {"Drive", VersionFile({Entry("C:/Windows/system.dll", md5, 1)})},
        {"Backslashes", VersionFile({Entry("..\\\\outside.dll", md5, 1)})},
        {"EmptyPart", VersionFile({Entry("data//a.pak", md5, 1)})},
        {"EmptyName", VersionFile({Entry("", md5, 1)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        m_services.server.ServeContent(kConfigPath, c.second);
        m_posts.clear();
        const RepairCheckResult result = Run();
        EXPECT_TRUE(result.configFailed);
        EXPECT_TRUE(result.repairFiles.empty());
        EXPECT_EQ(0, result.repairTotalSize);
        EXPECT_EQ((std::vector<std::string>{"post " + std::to_string(WM_REPAIR_CONFIG_FAILED) + " 0 0"}),
                  Describe(result.steps));
        // A rejected file posts no progress either, so not even part of its list was hashed.
        EXPECT_TRUE(m_posts.empty());
    }
}

TEST_F(RepairCheckTest, TheStopFlagEndsTheCheckWithoutAResult)
{
    m_box.WriteFile(kInstall + L"Game.exe", std::string(64 * 1024, 'g'));
    m_services.server.ServeContent(kConfigPath, VersionFile({Entry("Game.exe", OwnMd5HexUpper("x"), 1)}));
    std::atomic<bool> stop{true};
    // The flag is set before the call, so the check ends with stopped set, no files listed and no
    // step posted.
    const RepairCheckResult result = Run(&stop);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.repairFiles.empty());
    EXPECT_TRUE(result.steps.empty());
}

// The worker count is at least one, and otherwise the smallest of the core count, the file count
// and kMaxRepairHashWorkers.
TEST(RepairHashWorkers, OnePerCoreAtMostAFewAndNeverMoreThanTheFiles)
{
    // hardware_concurrency may report 0 when the count is unknown, so at least one core is assumed
    // here.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::pair<size_t, unsigned> cases[] = {{0, 1u},
                                                 {1, 1u},
                                                 {2, std::min(cores, 2u)},
                                                 {3, std::min(cores, 3u)},
                                                 {2000, std::min(cores, kMaxRepairHashWorkers)}};
    for (const auto& c : cases) EXPECT_EQ(c.second, RepairHashWorkers(c.first)) << c.first << " files";
}

// A list long enough for every worker to take several files, some of them large.
class RepairHashListTest : public ::testing::Test {
protected:
    // Of the 48 files, every fifth one is 300 KiB and the rest are 100 + i bytes. Files with i % 7
    // == 3 are left missing, otherwise files with i % 3 == 1 get extra bytes, and the rest match.
    // For example, file0 matches, file1 and file4 are changed, and file3 is missing.
    void SetUp() override
    {
        for (int i = 0; i < 48; ++i) {
            const std::string name = "data\\file" + std::to_string(i) + ".pak";
            const std::string content = std::string(i % 5 == 0 ? 300 * 1024 : 100 + i, static_cast<char>('a' + i % 26));
            VersionFileInfo info;
            info.file = name;
            info.localPath = WStringToUtf8(kInstall) + name;
            info.size = static_cast<int64_t>(content.size());
            info.md5 = OwnMd5HexUpper(content);
            if (i % 7 == 3) {
                m_expected.push_back(name); // missing
            } else if (i % 3 == 1) {
                m_box.WriteFile(Utf8ToWString(info.localPath), content + "changed");
                m_expected.push_back(name);
            } else {
                m_box.WriteFile(Utf8ToWString(info.localPath), content);
            }
            // The expected total adds up the listed sizes, not the bytes on disk, so a changed
            // file contributes its listed size.
            if (i % 7 == 3 || i % 3 == 1) m_expectedSize += info.size;
            m_files.push_back(info);
        }
    }

    CSandbox m_box;
    std::vector<VersionFileInfo> m_files;
    std::vector<std::string> m_expected;
    int64_t m_expectedSize = 0;
};

TEST_F(RepairHashListTest, SeveralWorkersListWhatDiffersInListOrderAndPostEveryCountOnce)
{
    // With a single core RepairHashWorkers returns 1 and the threading checks below would prove
    // nothing, so the test stops here.
    ASSERT_GT(RepairHashWorkers(m_files.size()), 1u) << "this machine has one core: the workers are not tested";
    std::vector<Posted> posts;
    std::set<std::thread::id> posters;
    // inside counts the callers currently inside post, so a second caller entering while another
    // is inside marks an overlap.
    std::atomic<int> inside{0};
    bool overlapped = false;
    auto post = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        posts.push_back({message, wParam, lParam});
        posters.insert(std::this_thread::get_id());
        inside.fetch_sub(1);
    };
    // repair starts with an entry that must not survive, and total starts at -1. Both are expected
    // to be replaced by HashListedFiles.
    std::vector<VersionFileInfo> repair{m_files[0]};
    int64_t total = -1;
    ASSERT_TRUE(HashListedFiles(m_files, nullptr, post, repair, total));

    std::vector<std::string> names;
    for (const VersionFileInfo& info : repair) names.push_back(info.file);
    // The repair list keeps the order of m_files, even though several workers hash the files.
    EXPECT_EQ(m_expected, names);
    EXPECT_EQ(m_expectedSize, total);
    std::vector<Posted> expected;
    // Progress is expected as 0 to 48 of 48, each count exactly once and in order, whichever
    // worker finished the file.
    for (WPARAM i = 0; i <= m_files.size(); ++i) expected.push_back({WM_REPAIR_CHECK_PROGRESS, i, 48});
    EXPECT_EQ(expected, posts);
    EXPECT_FALSE(overlapped) << "two workers posted at once";
    EXPECT_GT(posters.size(), 1u) << "one thread did all the work";
}

TEST_F(RepairHashListTest, TheStopFlagSeenByOneWorkerEndsThemAllAndNothingIsPostedAfterIt)
{
    std::atomic<bool> stop{false};
    std::vector<Posted> posts;
    auto post = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        posts.push_back({message, wParam, lParam});
        if (wParam == 5) stop.store(true); // the window closes while the workers hash
    };
    std::vector<VersionFileInfo> repair;
    int64_t total = 0;
    // post sets the flag at count 5, so exactly six posts (0 to 5) may arrive, and HashListedFiles
    // returns false.
    EXPECT_FALSE(HashListedFiles(m_files, &stop, post, repair, total));
    ASSERT_EQ(6u, posts.size());
    EXPECT_EQ((Posted{WM_REPAIR_CHECK_PROGRESS, 5, 48}), posts.back());
}

TEST(GameVerOperator, MissingMembersReadAsEmptyAndTheOperatorKeepsItsLastAddresses)
{
    CSandbox box;
    const std::wstring path = L"D:\\version_files.json";
    box.WriteFile(path, "{\"version_files\": [{\"file\": \"a.pak\"}, {\"file\": \"b/c.pak\", \"size\": 5}]}");
    // GetInstance returns the same object on every call. SetConfig gives it the install folder and
    // the file addresses, from which ParseVersionFile builds each entry's local path and backup
    // address.
    CGameVerOperator* versions = CGameVerOperator::GetInstance();
    EXPECT_EQ(versions, CGameVerOperator::GetInstance());
    versions->SetConfig("D:\\Games\\", "https://files", "https://backup");
    std::vector<VersionFileInfo> files;
    int64_t total = -1;
    std::string version = "old";
    // A missing game_version, md5 or size reads as empty or 0, and the total is the sum of the
    // sizes present, here 5.
    ASSERT_TRUE(versions->ParseVersionFile(path, files, total, version));
    EXPECT_EQ("", version);
    EXPECT_EQ(5, total);
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ("", files[0].md5);
    EXPECT_EQ(0, files[0].size);
    EXPECT_EQ("D:\\Games\\b\\c.pak", files[1].localPath);
    EXPECT_EQ("https://backup/b/c.pak", files[1].backupUrl);

    // A file that does not exist fails the parse and also clears the list and the total.
    EXPECT_FALSE(versions->ParseVersionFile(L"D:\\none.json", files, total, version));
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(0, total);
}

// A size that is not a whole number from 0 to the largest signed 64-bit value is no
// size: the file is listed with 0, and the total stops at the largest value instead of
// wrapping into a negative amount to download.
TEST(GameVerOperator, SizesThatAreNoByteCountAreAbsentAndTheTotalDoesNotWrap)
{
    CSandbox box;
    const std::wstring path = L"D:\\version_files.json";
    box.WriteFile(path, "{\"version_files\": ["
                        "{\"file\": \"big1\", \"size\": 9223372036854775807},"
                        "{\"file\": \"big2\", \"size\": 9223372036854775807},"
                        "{\"file\": \"negative\", \"size\": -5},"
                        "{\"file\": \"fraction\", \"size\": 1.5},"
                        "{\"file\": \"huge\", \"size\": 1e300},"
                        "{\"file\": \"unsigned\", \"size\": 18446744073709551615},"
                        "{\"file\": \"text\", \"size\": \"12\"},"
                        "{\"file\": \"whole\", \"size\": 2.0}]}");
    CGameVerOperator* versions = CGameVerOperator::GetInstance();
    versions->SetConfig("D:\\Games\\", "https://files", "https://backup");
    std::vector<VersionFileInfo> files;
    int64_t total = -1;
    std::string version;
    ASSERT_TRUE(versions->ParseVersionFile(path, files, total, version));
    ASSERT_EQ(8u, files.size());
    // The first two sizes stay at INT64_MAX. The negative, fractional, 1e300, above-range and text
    // sizes all read as 0, and 2.0 reads as 2 because it is whole.
    const int64_t expected[] = {INT64_MAX, INT64_MAX, 0, 0, 0, 0, 0, 2};
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(expected[i], files[i].size) << files[i].file;
    // INT64_MAX + INT64_MAX + 2 would overflow, so the total is held at INT64_MAX.
    EXPECT_EQ(INT64_MAX, total);

    // The repair's own total of the files it lists stops there too.
    std::vector<VersionFileInfo> repair;
    int64_t repairTotal = -1;
    // None of the listed files exists under D:\Games, so all eight are listed for repair, and
    // their sum is held at INT64_MAX in the same way.
    ASSERT_TRUE(HashListedFiles(files, nullptr, nullptr, repair, repairTotal));
    EXPECT_EQ(8u, repair.size());
    EXPECT_EQ(INT64_MAX, repairTotal);
}

} // namespace
