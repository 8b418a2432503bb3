/*
 * Checks the repair files of the demo services. One test runs the services program, reads the
 * repair version file from both its addresses and fetches every listed file from both file
 * addresses, comparing upper-case MD5 and size; it also checks that paths leaving the game folder,
 * or naming a missing file, answer 404. The other test builds a version answer in process and
 * checks the four repair addresses it names.
 */
#include "support/CDemoServicesRun.h"
#include "support/HttpsFetch.h"

#include <OwnDigest.h>
#include <Sandbox.h>
#include <TestJson.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>

#include "DemoAnswers.h"

namespace {

} // namespace

// The repair's version file lists the demo game's files, and each is served at both file
// addresses with the bytes its MD5 names; nothing outside the game's folder is served.
TEST(DemoServicesRepairTest, TheVersionFileListsTheGameFilesAndEachIsServed)
{
    CSandbox box;
    // The state folder lies in the sandbox; the run is stopped with SIGTERM at the end and must
    // exit with 0.
    CDemoServicesRun run(box.Root() + "/demo", {"--size-mb", "1"});
    ASSERT_TRUE(run.WaitUntilReady()) << ::testing::PrintToString(run.Lines());
    const std::string base = run.Value("service base");
    const std::string ca = run.Value("CA bundle");

    for (const char* config : {"/repair/version_files.json", "/backup/repair/version_files.json"}) {
        SCOPED_TRACE(config);
        const HttpsAnswer answer = HttpsFetch(base + config, ca);
        ASSERT_EQ(200, answer.status);
        const Json::Value root = testsupport::ParseJson(answer.body);
        EXPECT_EQ("1.0.0", root["game_version"].asString());
        const Json::Value& list = root["version_files"];
        ASSERT_TRUE(list.isArray());
        std::vector<std::string> names;
        // Each listed file is fetched from the main and the backup file address, so a file missing
        // at either one fails with its name.
        for (const Json::Value& entry : list) {
            const std::string file = entry["file"].asString();
            names.push_back(file);
            for (const char* files : {"/repair/files/", "/backup/repair/files/"}) {
                const HttpsAnswer served = HttpsFetch(base + files + file, ca);
                ASSERT_EQ(200, served.status) << file;
                // The version file gives its MD5 in upper-case hex, hence the upper-case helper.
                EXPECT_EQ(testsupport::OwnMd5HexUpper(served.body), entry["md5"].asString()) << file;
                EXPECT_EQ(static_cast<Json::Int64>(served.body.size()), entry["size"].asInt64()) << file;
            }
        }
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "QARTEX.exe"));
        // A name containing '/' shows that files in sub-folders are listed by their path relative
        // to the game folder.
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "data/level1.pak")) << "sub-folders with '/'";
    }
    // An encoded .. that would reach the packages folder, a missing file and an encoded absolute
    // path all answer 404.
    for (const char* outside : {"/repair/files/%2E%2E/packages/QARTEX_1.0.0.7z", "/repair/files/missing.pak",
                                "/repair/files/%2Fetc%2Fpasswd"}) {
        EXPECT_EQ(404, HttpsFetch(base + outside, ca).status) << outside;
    }
    EXPECT_EQ(0, run.Stop(SIGTERM));
}

TEST(DemoServicesRepairTest, TheVersionAnswerNamesTheRepairAddresses)
{
    DemoPackage package;
    package.version = "1.0.0";
    package.fileName = "QARTEX_1.0.0.7z";
    // With a fixed base, every repair address is that base plus the main or backup path; the two
    // file addresses carry no trailing slash.
    const Json::Value repair = testsupport::ParseJson(
        BuildVersionAnswer(package, "https://127.0.0.1:5000", nullptr))["data"]["game_repair_config"];
    EXPECT_EQ("https://127.0.0.1:5000/repair/version_files.json", repair["config_url"].asString());
    EXPECT_EQ("https://127.0.0.1:5000/backup/repair/version_files.json", repair["config_url_backup"].asString());
    EXPECT_EQ("https://127.0.0.1:5000/repair/files", repair["game_file_url"].asString());
    EXPECT_EQ("https://127.0.0.1:5000/backup/repair/files", repair["game_file_url_backup"].asString());
}
