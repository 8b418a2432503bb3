#include "support/BackgroundProgram.h"
#include "support/CDemoServicesRun.h"

#include <ChildProcess.h>
#include <Sandbox.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char kBeginPlay[] = "received event launcher_mainInterface.start_launcher.begin_play ";
const char kInitWnd[] = "received event launcher_mainInterface.start_launcher.init_wnd ";

} // namespace

// The settings that the demo services write are all a Launcher needs: the real program,
// put into the state folder, posts its start-up events to the demo's collector.
TEST(DemoServicesLauncherTest, LauncherInTheStateFolderPostsItsStartEventsToTheDemoCollector)
{
    const std::string built = TestBinaryDir() + "/Launcher";
    if (!fs::exists(built)) GTEST_SKIP() << "no Launcher program in " << TestBinaryDir();
    CSandbox box;
    const std::string state = box.Root() + "/demo";
    CDemoServicesRun services(state, {"--size-mb", "1"});
    ASSERT_TRUE(services.WaitUntilReady()) << ::testing::PrintToString(services.Lines());

    // A hard link keeps the program's own path, and so its settings, in the folder.
    const std::string launcher = state + "/Launcher";
    std::error_code error;
    fs::create_hard_link(built, launcher, error);
    if (error) fs::copy_file(built, launcher, error);
    ASSERT_FALSE(error) << error.message();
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
