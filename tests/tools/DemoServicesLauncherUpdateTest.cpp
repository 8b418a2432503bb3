/*
 * Runs the demo services inside the test process, offering a launcher update built from a small
 * shell script and the demo installer, and checks that update as a launcher meets it. SetUp writes
 * the script and a placeholder installed launcher into sandbox folders. It then has
 * MakeDemoLauncherUpdate pack them into an installer for version 1.7.4 and starts the services
 * with that update and a 1.0.0 package. DownloadInstaller and VersionAnswer fetch over HTTPS,
 * trusting the services' CA file. The tests check the version answer's installer fields, run the
 * downloaded installer with and without its update switch, and check that it waits for the old
 * launcher process before starting the new one.
 */
#include "support/BackgroundProgram.h"
#include "support/HttpsFetch.h"

#include <ChildProcess.h>
#include <Sandbox.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <string>

#include "CDemoServices.h"
#include "DemoLauncherUpdate.h"
#include "DigestUtil.h"
#include "models/ServiceReplyParser.h"

namespace fs = std::filesystem;

namespace {

// The newer launcher tells where and when the installer started it.
const char kNewLauncher[] =
    "#!/bin/sh\npwd > started-by-installer.part && mv started-by-installer.part started-by-installer\n";

// Writes in binary mode and truncates first, so the file holds exactly these bytes; the truncated
// installer in a later test depends on that.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The demo services in this process, offering a newer launcher carried by the demo
// installer of this build; the launcher's folder and the service's state in a sandbox.
class DemoServicesLauncherUpdateTest : public ::testing::Test {
protected:
    // A GTEST_SKIP here keeps the test body from running when the build has no demo installer.
    void SetUp() override
    {
        m_installerProgram = TestBinaryDir() + "/demo-installer";
        if (!fs::exists(m_installerProgram)) GTEST_SKIP() << "no demo-installer in " << TestBinaryDir();
        // The folders must exist before the script and the placeholder launcher are written into
        // them.
        fs::create_directories(m_launcherFolder);
        fs::create_directories(m_state);
        // When run, the script writes its working folder to a .part file and then renames it, so a
        // test that sees the marker never reads it half written.
        WriteFile(m_state + "/new-launcher", kNewLauncher);
        WriteFile(m_launcherFolder + "/Launcher", "the installed launcher");
        std::string error;
        // Packs the script into an installer that targets the launcher folder as version 1.7.4.
        // m_update then holds the installer's path and MD5, which the tests compare with what the
        // services offer.
        ASSERT_TRUE(MakeDemoLauncherUpdate(m_installerProgram, m_state + "/new-launcher", m_launcherFolder, "1.7.4",
                                           m_state + "/launcher", m_update, error))
            << error;
        // The version answer needs a game package as well; these tests look only at its launcher
        // fields.
        DemoPackage package;
        package.version = "1.0.0";
        package.fileName = "QARTEX_1.0.0.7z";
        package.md5 = "00112233445566778899aabbccddeeff";
        // The update is handed over before Start, so the started services include it in their
        // version answer.
        m_services.SetLauncherUpdate(m_update);
        ASSERT_TRUE(m_services.Start(package, m_state + "/packages", m_state + "/ca.pem")) << m_services.Error();
    }

    // The installer as the launcher stores it: downloaded, then given its run bit; its path.
    std::string DownloadInstaller()
    {
        // Fetches from the main installer address and expects 200, so that the body saved below is
        // the installer and not an error page.
        const HttpsAnswer fetched = HttpsFetch(m_services.BaseUrl() + "/launcher/LauncherSetup", m_services.CaFile());
        EXPECT_EQ(200, fetched.status);
        const std::string downloaded = m_box.Root() + "/LauncherSetup";
        WriteFile(downloaded, fetched.body);
        // 0755 gives the downloaded file the run bit that RunChild needs to execute it directly.
        EXPECT_EQ(0, chmod(downloaded.c_str(), 0755));
        return downloaded;
    }

    // Posts only game_id, without a sign, as a form body. The test expects this in-process service
    // to answer it with a GameInfo that parses.
    GameInfo VersionAnswer()
    {
        const std::string form = "game_id=19503";
        const HttpsAnswer answer = HttpsFetch(m_services.BaseUrl() + "/sdk/pc/config/pkgVerCheck", m_services.CaFile(),
                                              &form, {"Content-Type: application/x-www-form-urlencoded"});
        EXPECT_EQ(200, answer.status);
        GameInfo info;
        // ParseGameInfo needs these out-parameters; only info is returned.
        bool hasCode = false, dataEmpty = true;
        std::string message;
        Json::Value root;
        EXPECT_TRUE(ParseGameInfo(answer.body, &info, &hasCode, &message, &root, &dataEmpty)) << answer.body;
        return info;
    }

    // The sandbox is declared first because members are initialised in declaration order, and the
    // paths below are built from its Root.
    CSandbox m_box;
    const std::string m_state = m_box.Root() + "/services";
    const std::string m_launcherFolder = m_box.Root() + "/launcher-folder";
    std::string m_installerProgram;
    DemoLauncherUpdate m_update;
    CDemoServices m_services;
};

} // namespace

// Checks the launcher fields of the version answer against the built update. It then fetches both
// offered addresses, comparing the MD5 of the whole body and the tail that a suffix range returns.
TEST_F(DemoServicesLauncherUpdateTest, VersionAnswerOffersTheInstallerAtBothAddressesWithItsMd5)
{
    const GameInfo info = VersionAnswer();
    EXPECT_EQ("1.7.4", info.launcher_version);
    EXPECT_EQ(m_update.md5, info.launcher_md5);
    ASSERT_EQ(2u, info.launcher_url.size());
    EXPECT_EQ(m_services.BaseUrl() + "/launcher/LauncherSetup", info.launcher_url[0]);
    EXPECT_EQ(m_services.BaseUrl() + "/backup/launcher/LauncherSetup", info.launcher_url[1]);
    const std::string installer = ReadTextFile(m_update.installerPath);
    // launcher_size is the installer's byte count written as decimal text.
    EXPECT_EQ(std::to_string(installer.size()), info.launcher_size);
    for (const std::string& url : info.launcher_url) {
        SCOPED_TRACE(url);
        const HttpsAnswer fetched = HttpsFetch(url, m_services.CaFile());
        ASSERT_EQ(200, fetched.status);
        std::string md5;
        Md5Hex(fetched.body, md5);
        EXPECT_EQ(info.launcher_md5, md5);
        // bytes=-16 asks for the last 16 bytes. A 206 carrying the installer's tail shows that a
        // partly downloaded installer can be resumed at either address.
        const HttpsAnswer tail = HttpsFetch(url, m_services.CaFile(), nullptr, {"Range: bytes=-16"});
        EXPECT_EQ(206, tail.status);
        EXPECT_EQ(installer.substr(installer.size() - 16), tail.body);
    }
    // The CA file in the services' state is not served under /launcher, whether it is named
    // directly or reached through an encoded ../ (%2F is '/').
    EXPECT_EQ(404, HttpsFetch(m_services.BaseUrl() + "/launcher/ca.pem", m_services.CaFile()).status);
    EXPECT_EQ(404, HttpsFetch(m_services.BaseUrl() + "/launcher/..%2Fca.pem", m_services.CaFile()).status);
}

TEST_F(DemoServicesLauncherUpdateTest, InstallerStartedWithTheUpdateSwitchPutsTheNewerLauncherInPlace)
{
    const std::string downloaded = DownloadInstaller();
    const std::string installer = ReadTextFile(downloaded);

    // Without a switch, the installer ends with 2 and leaves the installed launcher as it was.
    const CChildResult asked = RunChild({downloaded});
    EXPECT_EQ(2, asked.exitCode) << asked.err;
    EXPECT_EQ("the installed launcher", ReadTextFile(m_launcherFolder + "/Launcher"));

    // With /S=update it replaces the launcher with the script's bytes and leaves the owner's run
    // bit set.
    const CChildResult updated = RunChild({downloaded, "/S=update"});
    ASSERT_EQ(0, updated.exitCode) << updated.err;
    const std::string target = m_launcherFolder + "/Launcher";
    EXPECT_EQ(kNewLauncher, ReadTextFile(target));
    struct stat info = {};
    ASSERT_EQ(0, stat(target.c_str(), &info));
    EXPECT_NE(0u, info.st_mode & S_IXUSR);
    // No launcher runs the old program: the installer starts the new one in its folder at once.
    const std::string started = m_launcherFolder + "/started-by-installer";
    // The marker holds the script's working folder, which shows that the installer started it in
    // the launcher folder. Polling allows the started process to finish after the installer itself
    // has returned.
    EXPECT_TRUE(PollUntil([&] { return fs::exists(started); }, 20000));
    EXPECT_EQ(m_launcherFolder + "\n", ReadTextFile(started));
    const std::string log = ReadTextFile(m_launcherFolder + "/LauncherSetup.log");
    // The log names the version, the target path and the size. sizeof counts the terminating NUL,
    // hence the minus 1.
    EXPECT_NE(std::string::npos, log.find("installed launcher 1.7.4 as " + target + " (" +
                                          std::to_string(sizeof(kNewLauncher) - 1) + " bytes)"))
        << log;
    EXPECT_NE(std::string::npos, log.find("started launcher 1.7.4 as process ")) << log;
    // Two newlines: one line for the install and one for the start.
    EXPECT_EQ(2u, std::count(log.begin(), log.end(), '\n')) << log;

    // A damaged installer puts nothing in place.
    WriteFile(target, "the installed launcher");
    // Dropping the last byte damages the installer, which ends with 1 and leaves in place the
    // placeholder that was written back above.
    WriteFile(downloaded, installer.substr(0, installer.size() - 1));
    const CChildResult damaged = RunChild({downloaded, "/S=update"});
    EXPECT_EQ(1, damaged.exitCode);
    EXPECT_EQ("the installed launcher", ReadTextFile(target));
}

// The launcher that started the installer still runs its old program for a moment: the
// new one starts only once it has ended, so that it does not find a running copy.
TEST_F(DemoServicesLauncherUpdateTest, InstallerStartsTheNewerLauncherOnlyOnceTheOldOneHasEnded)
{
    const std::string downloaded = DownloadInstaller();
    // The installed launcher, running: a copy of sleep in its place.
    const std::string target = m_launcherFolder + "/Launcher";
    // A copy of /bin/sleep at the launcher's path gives a running process whose program is the
    // launcher path.
    fs::copy_file("/bin/sleep", target, fs::copy_options::overwrite_existing);
    CBackgroundProgram old({target, "60"}, TestEnvironment({}, {}), m_box.Root() + "/old.output");
    std::error_code error;
    // Waits until /proc shows the process running from the target, so the installer is started
    // only after the old program is running.
    ASSERT_TRUE(PollUntil(
        [&] { return fs::read_symlink("/proc/" + std::to_string(old.Pid()) + "/exe", error) == target; }, 10000));

    CBackgroundProgram installer({downloaded, "/S=update"}, TestEnvironment({}, {}), m_box.Root() + "/setup.output");
    const std::string log = m_launcherFolder + "/LauncherSetup.log";
    // The installer replaces the file while the old program still runs; only starting the new
    // program has to wait.
    ASSERT_TRUE(PollUntil([&] { return ReadTextFile(log).find("installed launcher") != std::string::npos; }, 20000));
    EXPECT_EQ(kNewLauncher, ReadTextFile(target));
    // It waits while the old program runs.
    PollUntil([] { return false; }, 1000);
    EXPECT_FALSE(installer.Ended());
    EXPECT_FALSE(fs::exists(m_launcherFolder + "/started-by-installer"));

    // Ending the old program lets the installer go on. Stop(0, 20000) is then expected to return
    // its exit status 0 once it ends on its own.
    EXPECT_NE(-1, old.Stop(SIGTERM));
    EXPECT_EQ(0, installer.Stop(0, 20000));
    EXPECT_TRUE(PollUntil([&] { return fs::exists(m_launcherFolder + "/started-by-installer"); }, 20000));
    EXPECT_NE(std::string::npos, ReadTextFile(log).find("started launcher 1.7.4 as process ")) << ReadTextFile(log);
}
