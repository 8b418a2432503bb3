/*
 * Exercises the unpack stage of the launcher lifecycle in a sandbox. RunUnpack extracts a 7z
 * package into the install folder, and FinishUnpackedPackage adds one record per unpacked package
 * and rewrites an enciphered records file named after the game version. The Unpack fixture puts a
 * known cipher key into the settings for each test and restores the old one afterward. RunOn
 * builds the request that most tests share. Each test checks the outcome, the result code, the
 * package file left on disk and the UI steps as Describe renders them; UnpackRecordFor is tested
 * without the fixture.
 */
#include "PackageUnpack.h"
#include "UnpackRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveApi.h"
#include "CProgramSettings.h"
#include "LifecycleTestKit.h"
#include "PackageTestKit.h"
#include "Sandbox.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/FileMd5Item.h"

using lifecycletest::Describe;
using lifecycletest::EventParams;

namespace {

using lifecycletest::kInstall;
// Lies inside the install folder and shares its file name with the last segment of kUrl; the
// record test expects that name match, not localPath, to give the package its address.
const std::wstring kPackage = kInstall + L"QARTEX_2.0.0.7z";
const char kUrl[] = "https://cdn.lifecycle.test/packages/QARTEX_2.0.0.7z";
// Written into the settings as aes_key so FinishUnpackedPackage enciphers records with it, and
// passed to DecipherRecordLine to read them back.
const char kKey[] = "Unp4ck-T3st-K3y!";

// A sandbox with the install folder and the records cipher's key; the real 7z.so.
class Unpack : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs if the sandbox cannot be set up.
        ASSERT_TRUE(Initialize());
        // Kept so TearDown can put the earlier key back; without that, later tests in the same
        // process would run with this key.
        m_savedKey = CProgramSettings::Instance().Get("aes_key", "");
        CProgramSettings::Instance().Set("aes_key", kKey);
        m_source = m_box.Root() + "/source";
        // The version-line format is what produces "Current Version: 2.0.0 Latest Version: 2.0.0"
        // in the records test.
        CResourceRegistry::GetInstance()->LoadLanguage(
            R"({"LUANCHER_UPDATE_VERSION":"Current Version: %s Latest Version: %s","NO_VERSION":"N/A"})");
    }
    void TearDown() override { CProgramSettings::Instance().Set("aes_key", m_savedKey); }

    // Maps a Windows-style install path to its real sandbox path so the test can read and write
    // the files directly.
    std::string Linux(const std::wstring& path) const { return m_box.LinuxPath(path); }

    UnpackResult RunOn(const std::wstring& archive, std::vector<int>* percents = nullptr,
                       const std::atomic<int>* cancel = nullptr)
    {
        UnpackRequest request;
        request.archivePath = archive;
        request.outputFolder = kInstall;
        // A fixed start time keeps each run's request the same.
        request.startTimeMs = 1000;
        request.cancel = cancel;
        // The callback is set only when a vector is given, so other runs leave progress empty.
        if (percents) request.progress = [percents](int percent) { percents->push_back(percent); };
        return RunUnpack(request);
    }

    CSandbox m_box;
    std::string m_source;
    std::string m_savedKey;
};

TEST_F(Unpack, UnpacksThePackageIntoTheInstallFolderAndDeletesIt)
{
    packagetest::MakeGameTree(m_source, 2048);
    packagetest::PackTree(m_source, Linux(kPackage));
    std::vector<int> percents;
    const UnpackResult result = RunOn(kPackage, &percents);

    EXPECT_EQ(UnpackOutcome::Unpacked, result.outcome);
    // 14 is the success code; the failure and cancel tests expect any other value.
    EXPECT_EQ(14, result.code);
    EXPECT_TRUE(result.fileDeleted);
    EXPECT_FALSE(m_box.Exists(kPackage));
    // With the package gone the install folder is the source tree, byte for byte.
    const std::map<std::string, std::string> installed = packagetest::ReadTree(Linux(kInstall));
    EXPECT_TRUE(packagetest::ReadTree(m_source) == installed) << packagetest::TreeNames(installed);
    // Success gives one show event followed by post 1135; failure posts 1136 instead.
    EXPECT_EQ((std::vector<std::string>{"event launcher_mainInterface.0.show launcher_mainInterface", "post 1135 0 0"}),
              Describe(result.steps));
    const Json::Value status = EventParams(result.steps)[0];
    EXPECT_EQ(11, status["status"].asInt());
    EXPECT_EQ("uncompress package finished: " + WStringToUtf8(kPackage), status["status_msg"].asString());
    // Each whole percent once, rising, up to 100.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(100, percents.back());
    // A strict rise means no percent is reported twice.
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]);
}

TEST_F(Unpack, DamagedPackageReportsItsCodeAndStays)
{
    packagetest::MakeGameTree(m_source, 512);
    packagetest::PackTree(m_source, Linux(kPackage));
    const std::string good = packagetest::ReadBytes(Linux(kPackage));
    std::string flipped = good;
    // Flips every 997th byte and leaves the first and last 64 bytes alone; a 3000-byte file would
    // change at 64, 1061 and 2058.
    for (size_t i = 64; i < flipped.size() - 64; i += 997) flipped[i] ^= 0x5a;
    struct Case {
        const char* what;
        std::string bytes;
        int code; // 0: any failure
    } cases[] = {
        {"not an archive", lifecycletest::PackageBytes(40000, 3), 12},
        {"cut in half", good.substr(0, good.size() / 2), 0},
        {"damaged inside", flipped, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before each case so no case sees files left by the one before it.
        std::filesystem::remove_all(Linux(kInstall));
        packagetest::WriteBytes(Linux(kPackage), c.bytes);
        const UnpackResult result = RunOn(kPackage);
        EXPECT_EQ(UnpackOutcome::Failed, result.outcome);
        EXPECT_NE(14, result.code);
        if (c.code != 0) EXPECT_EQ(c.code, result.code);
        EXPECT_FALSE(result.fileDeleted);
        // A failed unpack leaves the package byte for byte as written.
        EXPECT_EQ(c.bytes, packagetest::ReadBytes(Linux(kPackage)));
        ASSERT_EQ(
            (std::vector<std::string>{"event launcher_mainInterface.0.show launcher_mainInterface", "post 1136 0 0"}),
            Describe(result.steps));
        const Json::Value status = EventParams(result.steps)[0];
        EXPECT_EQ(12, status["status"].asInt());
        // The status text carries the code that RunUnpack actually returned.
        EXPECT_EQ(FormatString("compress file failed: %s,code=%d", WStringToUtf8(kPackage).c_str(), result.code),
                  status["status_msg"].asString());
    }
}

TEST_F(Unpack, CancelEndsTheUnpackWithoutAReportAndKeepsThePackage)
{
    packagetest::MakeGameTree(m_source, 8192);
    packagetest::PackTree(m_source, Linux(kPackage));
    const std::string bytes = packagetest::ReadBytes(Linux(kPackage));
    // Passed by address so RunUnpack can read it while extracting.
    std::atomic<int> cancel{0};
    UnpackRequest request;
    request.archivePath = kPackage;
    request.outputFolder = kInstall;
    request.cancel = &cancel;
    int reports = 0;
    // The close sets the flag while the extraction runs.
    request.progress = [&](int) {
        // The first progress report raises the flag, so the cancel arrives after extraction has
        // started.
        if (++reports == 1) cancel = 1;
    };
    const UnpackResult result = RunUnpack(request);
    EXPECT_EQ(UnpackOutcome::Cancelled, result.outcome);
    EXPECT_NE(14, result.code);
    // Unlike a failure, a cancel yields no event and no post.
    EXPECT_TRUE(result.steps.empty());
    EXPECT_EQ(bytes, packagetest::ReadBytes(Linux(kPackage)));
    // The file that was being written when the cancel came is whole or not there at all.
    const std::string unpacked = Linux(kInstall + L"bin\\data\\levels.pak");
    // Either outcome passes, but a present file must match its source exactly.
    if (std::filesystem::exists(unpacked))
        EXPECT_EQ(packagetest::ReadBytes(m_source + "/bin/data/levels.pak"), packagetest::ReadBytes(unpacked));
}

TEST(UnpackRecordFor, RecordsTheFileItselfWithTheAddressAndMd5OfItsPackage)
{
    GamePackage package;
    package.url = kUrl;
    package.md5 = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
    package.localPath = "D:\\Games\\QARTEX Game\\other.7z"; // not the file that was unpacked
    const std::vector<std::string> downloaded = {"https://cdn.lifecycle.test/patches/QARTEX_2.0.0_2.0.1_sdk_diff.7z"};
    struct Case {
        const char* what;
        std::wstring file;
        std::string url;
        std::string md5;
    } cases[] = {
        {"the package's own file", kPackage, kUrl, "0A1B2C3D4E5F60718293A4B5C6D7E8F9"},
        {"another downloaded address", kInstall + L"QARTEX_2.0.0_2.0.1_sdk_diff.7z", downloaded[0], ""},
        {"a file of no known address", kInstall + L"left.7z", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In every case the record's name is the file's own path, whatever address is found.
        const FileMd5Item record = UnpackRecordFor(c.file, kInstall, package, downloaded);
        EXPECT_EQ(WStringToUtf8(c.file), record.name);
        EXPECT_EQ(c.url, record.strurl);
        EXPECT_EQ(c.md5, record.md5);
    }
}

// The records after each of two packages.
TEST_F(Unpack, EachUnpackedPackageRewritesTheRecordsOfTheAnswersVersion)
{
    const std::wstring second = kInstall + L"QARTEX_2.0.0_part2.7z";
    UnpackFinishRequest request;
    request.unpackQueue = {kPackage, second};
    request.currentUnpackFile = kPackage;
    request.record = {kUrl, WStringToUtf8(kPackage), "0A1B2C3D4E5F60718293A4B5C6D7E8F9"};
    request.gameVersion = "2.0.0";
    // With a second package still queued, the result pops the current file, sets more and has no
    // steps, but the records file is already written.
    UnpackFinishResult first = FinishUnpackedPackage(request);
    EXPECT_TRUE(first.more);
    EXPECT_EQ(std::vector<std::wstring>{second}, first.unpackQueue);
    EXPECT_TRUE(first.steps.empty());
    ASSERT_TRUE(first.recordsWritten);
    ASSERT_FALSE(first.recordsPath.empty());
    // The records file is "data" followed by the version, inside a QARTEX\DATA folder.
    EXPECT_EQ(L"data2.0.0", first.recordsPath.substr(first.recordsPath.rfind(L'\\') + 1));
    EXPECT_NE(std::wstring::npos, first.recordsPath.find(L"\\QARTEX\\DATA\\"));

    request.unpackQueue = first.unpackQueue;
    // The records from the first call are passed back in so the second call adds to them rather
    // than starting over.
    request.unpackRecords = first.unpackRecords;
    request.currentUnpackFile = second;
    request.record = {"https://cdn.lifecycle.test/packages/QARTEX_2.0.0_part2.7z", WStringToUtf8(second), "FF00"};
    UnpackFinishResult last = FinishUnpackedPackage(request);
    EXPECT_FALSE(last.more);
    EXPECT_TRUE(last.unpackQueue.empty());
    EXPECT_EQ(L"2.0.0", last.gameVersion);
    // Built from the language string loaded in SetUp, with the one version filling both slots.
    EXPECT_EQ(L"Current Version: 2.0.0 Latest Version: 2.0.0", last.versionLine);
    EXPECT_EQ((std::vector<std::string>{"event launcher_mainInterface.0.show launcher_mainInterface", "post 1159 0 0"}),
              Describe(last.steps));
    // After the last package the post is 1159 and the status is 3.
    EXPECT_EQ(3, EventParams(last.steps)[0]["status"].asInt());
    EXPECT_EQ("show start game btn", EventParams(last.steps)[0]["status_msg"].asString());

    // Two lines, each exactly the three members of its package once deciphered.
    const std::vector<std::string> lines = packagetest::RecordLines(m_box.ReadFile(last.recordsPath));
    ASSERT_EQ(2u, lines.size());
    const FileMd5Item expected[] = {{kUrl, WStringToUtf8(kPackage), "0A1B2C3D4E5F60718293A4B5C6D7E8F9"},
                                    request.record};
    for (size_t i = 0; i < 2; ++i) {
        const Json::Value line = packagetest::DecipherRecordLine(lines[i], kKey);
        ASSERT_TRUE(line.isObject()) << lines[i];
        // Each deciphered line has exactly these three keys; getMemberNames returns them in sorted
        // order.
        EXPECT_EQ((std::vector<std::string>{"md5", "name", "strurl"}), line.getMemberNames());
        EXPECT_EQ(expected[i].strurl, line["strurl"].asString());
        EXPECT_EQ(expected[i].md5, line["md5"].asString());
        EXPECT_EQ(expected[i].name, line["name"].asString());
    }
}

TEST_F(Unpack, AVersionThatIsNoVersionTextNamesNoRecordsFile)
{
    // Covers parent-folder steps, backslashes, an empty version, a drive colon and a trailing dot;
    // none of these may name a records file.
    for (const char* version : {"../../evil", "2.0\\..\\x", "", "C:2.0", "2.0."}) {
        SCOPED_TRACE(version);
        UnpackFinishRequest request;
        request.unpackQueue = {kPackage};
        request.currentUnpackFile = kPackage;
        request.record = {kUrl, WStringToUtf8(kPackage), "AA"};
        request.gameVersion = version;
        const UnpackFinishResult result = FinishUnpackedPackage(request);
        EXPECT_TRUE(result.recordsPath.empty());
        EXPECT_FALSE(result.recordsWritten);
        // Even when no file is named, the record of the unpacked package is still kept.
        EXPECT_EQ(1u, result.unpackRecords.size());
        EXPECT_FALSE(result.more);
    }
}

// A version as long as the file system allows for no name: the records file of a version
// too long to name one is not written, and that is logged and reported, not claimed as done;
// the longest version that still names a file is written.
TEST_F(Unpack, TheRecordsOfAVersionTooLongForAFileNameAreReportedAsNotWritten)
{
    UnpackFinishRequest request;
    request.unpackQueue = {kPackage};
    request.currentUnpackFile = kPackage;
    request.record = {kUrl, WStringToUtf8(kPackage), "AA"};
    // "data" plus 243 digits makes a 247-character name that is refused; with 230 digits the name
    // is 234 characters and is written.
    request.gameVersion = std::string(243, '1');
    testing::internal::CaptureStderr();
    UnpackFinishResult result = FinishUnpackedPackage(request);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result.recordsWritten);
    EXPECT_TRUE(result.recordsPath.empty());
    // The log names the version it refused.
    EXPECT_NE(std::string::npos, logged.find(request.gameVersion)) << logged;
    EXPECT_FALSE(result.more);

    request.gameVersion = std::string(230, '2');
    result = FinishUnpackedPackage(request);
    ASSERT_TRUE(result.recordsWritten);
    EXPECT_EQ(1u, packagetest::RecordLines(m_box.ReadFile(result.recordsPath)).size());
}

// A records file that cannot be written (here a folder stands where the file goes) is
// logged with its path and the system's error and reported as not written.
TEST_F(Unpack, ARecordsWriteThatFailsIsLoggedAndReported)
{
    // Called the same way FinishUnpackedPackage names its file, so the folder made next sits
    // exactly where the records would go.
    const std::wstring path = GetFileMd5ListPath(L"3.0.0");
    ASSERT_FALSE(path.empty());
    // A folder at the records path makes the write fail.
    m_box.MakeDir(path);
    UnpackFinishRequest request;
    request.unpackQueue = {kPackage};
    request.currentUnpackFile = kPackage;
    request.record = {kUrl, WStringToUtf8(kPackage), "AA"};
    request.gameVersion = "3.0.0";
    testing::internal::CaptureStderr();
    const UnpackFinishResult result = FinishUnpackedPackage(request);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(path, result.recordsPath);
    EXPECT_FALSE(result.recordsWritten);
    EXPECT_NE(std::string::npos, logged.find(WStringToUtf8(path))) << logged;
    // The system's error number is logged as "error 5".
    EXPECT_NE(std::string::npos, logged.find("error 5")) << logged;
    EXPECT_EQ(1u, result.unpackRecords.size());
    // The folder made by the test is left in place after the failed write.
    EXPECT_TRUE(m_box.Exists(path));
}

} // namespace
