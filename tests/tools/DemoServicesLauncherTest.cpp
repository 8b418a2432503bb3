#include "support/BackgroundProgram.h"
#include "support/CDemoServicesRun.h"

#include <ChildProcess.h>
#include <Sandbox.h>
#include <gtest/gtest.h>

#include <Win32.h>
#include <WinRegistry.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kBeginPlay[] = "received event launcher_mainInterface.start_launcher.begin_play ";
const char kInitWnd[] = "received event launcher_mainInterface.start_launcher.init_wnd ";

// The demo services in a sandbox, started with their arguments, and the real Launcher
// program put into their state folder.
class DemoServicesLauncherTest : public ::testing::Test {
protected:
    // False (the test then skips or has failed) without a Launcher or with services that did not start.
    bool Start(const std::vector<std::string>& arguments)
    {
        const std::string built = TestBinaryDir() + "/Launcher";
        if (!fs::exists(built)) return false;
        m_services.reset(new CDemoServicesRun(m_state, arguments));
        if (!m_services->WaitUntilReady()) {
            ADD_FAILURE() << ::testing::PrintToString(m_services->Lines());
            return false;
        }
        // A hard link keeps the program's own path, and so its settings, in the folder.
        std::error_code error;
        fs::create_hard_link(built, m_launcher, error);
        if (error) fs::copy_file(built, m_launcher, error);
        EXPECT_FALSE(error) << error.message();
        return !error;
    }

    CSandbox m_box;
    const std::string m_state = m_box.Root() + "/demo";
    const std::string m_launcher = m_state + "/Launcher";
    std::unique_ptr<CDemoServicesRun> m_services;
};

} // namespace

// The settings that the demo services write are all a Launcher needs: the real program,
// put into the state folder, posts its start-up events to the demo's collector.
TEST_F(DemoServicesLauncherTest, LauncherInTheStateFolderPostsItsStartEventsToTheDemoCollector)
{
    if (!Start({"--size-mb", "1"})) {
        if (!HasFailure()) GTEST_SKIP() << "no Launcher program in " << TestBinaryDir();
        return;
    }
    CDemoServicesRun& services = *m_services;
    CSandbox& box = m_box;
    const std::string& launcher = m_launcher;
    // Headless, with a runtime folder of its own so that no other test's launcher holds
    // its single-instance mutex.
    const std::string output = box.Root() + "/launcher.output";
    CBackgroundProgram running({launcher},
                               TestEnvironment({"DISPLAY", "WAYLAND_DISPLAY", "LAUNCHER_RUNTIME_DIR"},
                                               {"LAUNCHER_RUNTIME_DIR=" + box.Root() + "/run"}),
                               output);
    ASSERT_GT(running.Pid(), 0);
    const bool arrived = PollUntil(
        [&] { return !services.LinesStarting(kBeginPlay).empty() && !services.LinesStarting(kInitWnd).empty(); },
        90000);
    EXPECT_TRUE(arrived) << "demo services:\n"
                         << ::testing::PrintToString(services.Lines()) << "\nlauncher:\n"
                         << ReadTextFile(output);
    // The main window asks for the cloud configuration while it initialises.
    EXPECT_TRUE(services.WaitForLine("cloud configuration asked: game 19503, request ", 30000));
    EXPECT_FALSE(running.Ended()) << "the Launcher ended early:\n" << ReadTextFile(output);

    EXPECT_NE(-1, running.Stop(SIGTERM, 20000));
    EXPECT_EQ(0, services.Stop(SIGTERM));
}

namespace {

// The processes whose program is path (a replaced program shows as "PATH (deleted)").
std::vector<pid_t> ProcessesOf(const std::string& path)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code gone;
        const std::string image = fs::read_symlink(entry.path() / "exe", gone).string();
        if (!gone && (image == path || image == path + " (deleted)")) found.push_back(std::stoi(name));
    }
    return found;
}

// Whether one of lines starts with prefix after the line at index from.
bool LineAfter(const std::vector<std::string>& lines, size_t from, const std::string& prefix)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return true;
    return false;
}

} // namespace

// The launcher update of the demo services is a real newer build: the Launcher takes the
// offered installer (the internet-café build's dialog confirms itself, so no one needs to
// click), the installer puts the newer Launcher in place and starts it once the old one
// has closed, and the newer one's own check finds it current and goes on to the news.
TEST_F(DemoServicesLauncherTest, TheUpdateStartsTheNewerLauncherWhoseCheckFindsItCurrent)
{
    if (!Start({"--size-mb", "1", "--launcher-update"})) {
        if (!HasFailure()) GTEST_SKIP() << "no Launcher program in " << TestBinaryDir();
        return;
    }
    CDemoServicesRun& services = *m_services;
    CSandbox& box = m_box;
    const std::string& state = m_state;
    const std::string& launcher = m_launcher;
    const std::string offered = services.Value("launcher update");
    const std::string version = offered.substr(0, offered.find(' '));
    ASSERT_FALSE(version.empty()) << offered;

    // The user's registry, folders and temporary folder inside the sandbox, with the
    // internet café's channel set as its installer would have set it.
    const std::string registry = box.Root() + "/registry";
    setenv("LAUNCHER_REGISTRY_DIR", registry.c_str(), 1);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Yonder_VexaGameADInfo", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::wstring channel = L"{\"pc_internet_channel\":\"1\"}";
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, L"adext_ad_params", 0, REG_SZ, reinterpret_cast<const BYTE*>(channel.c_str()),
                             static_cast<DWORD>((channel.size() + 1) * 2))); // a size in UTF-16 bytes
    RegCloseKey(key);
    for (const char* folder : {"/home/Documents", "/home/.local/share", "/home/.config", "/run", "/tmp"})
        fs::create_directories(box.Root() + folder);
    const std::string output = box.Root() + "/launcher.output";
    CBackgroundProgram old(
        {launcher},
        TestEnvironment({"DISPLAY", "WAYLAND_DISPLAY", "LAUNCHER_RUNTIME_DIR", "TMPDIR"},
                        {"LAUNCHER_RUNTIME_DIR=" + box.Root() + "/run", "LAUNCHER_REGISTRY_DIR=" + registry,
                         "TMPDIR=" + box.Root() + "/tmp", "XDG_DOCUMENTS_DIR=" + box.Root() + "/home/Documents",
                         "XDG_DATA_HOME=" + box.Root() + "/home/.local/share",
                         "XDG_CONFIG_HOME=" + box.Root() + "/home/.config"}),
        output);
    ASSERT_GT(old.Pid(), 0);

    // The old launcher takes the update and closes; the installer starts the new one.
    const std::string setupLog = state + "/LauncherSetup.log";
    const std::string started = "started launcher " + version + " as process ";
    const bool installed = PollUntil([&] { return ReadTextFile(setupLog).find(started) != std::string::npos; }, 120000);
    std::vector<pid_t> running = ProcessesOf(launcher);
    const auto stopNewer = [&] {
        for (pid_t pid : ProcessesOf(launcher))
            if (pid != old.Pid()) kill(pid, SIGTERM);
        PollUntil([&] { return ProcessesOf(launcher).empty(); }, 20000);
    };
    ASSERT_TRUE(installed) << "setup log:\n"
                           << ReadTextFile(setupLog) << "demo services:\n"
                           << ::testing::PrintToString(services.Lines()) << "\nlauncher:\n"
                           << ReadTextFile(output);
    EXPECT_TRUE(PollUntil([&] { return old.Ended(); }, 30000)) << "the old launcher did not close";
    const std::string log = ReadTextFile(setupLog);
    const pid_t newer = std::atoi(log.substr(log.find(started) + std::string(started).size()).c_str());
    EXPECT_TRUE(PollUntil([&] { return !ProcessesOf(launcher).empty(); }, 10000));
    running = ProcessesOf(launcher);
    EXPECT_EQ(std::vector<pid_t>{newer}, running);
    EXPECT_EQ(ReadTextFile(TestBinaryDir() + "/Launcher-" + version), ReadTextFile(launcher));

    // The newer launcher checks as that version and is current: no second offer, and the
    // check goes on to the launcher information.
    const std::string checked = "version check answered for launcher " + version;
    ASSERT_TRUE(services.WaitForLine(checked, 90000)) << ::testing::PrintToString(services.Lines());
    const std::vector<std::string> lines = services.Lines();
    const size_t at = std::find(lines.begin(), lines.end(), checked) - lines.begin();
    EXPECT_TRUE(PollUntil([&] { return LineAfter(services.Lines(), at, "launcher information answered"); }, 60000))
        << ::testing::PrintToString(services.Lines());
    EXPECT_EQ(1u,
              services.LinesStarting("received event launcher_mainInterface.start_launcher.update_launcher ").size())
        << ::testing::PrintToString(services.Lines());

    stopNewer();
    EXPECT_EQ(0, services.Stop(SIGTERM));
}
