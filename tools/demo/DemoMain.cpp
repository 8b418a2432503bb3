// The demo of the launcher's main road: the demo services on loopback, and the real
// Launcher against them, shown on the display or driven headless.
#include <Win32.h>
#include <WinModule.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "CDemoDriver.h"
#include "CDemoStage.h"
#include "DemoOptions.h"
#include "DemoOutput.h"
#include "DemoShownLauncher.h"

int main(int argc, char** argv)
{
    DemoOptions options;
    std::string why;
    if (!ReadDemoOptions(argc, argv, options, why)) {
        DemoComplain("demo: " + why);
        PrintDemoUsage(stderr);
        return 2;
    }
    if (options.help) {
        PrintDemoUsage(stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const bool shown = DemoShowsWindow(options);
    CDemoStage stage(options);
    // Before anything asks for the program's folder: the driven Launcher's is the demo
    // folder, where its settings are.
    if (!shown) {
        Win32SetModulePath(Win32PathFromLinux(stage.ProgramPath()));
        // The game the driven Launcher starts stays off the desktop as well.
        setenv("LAUNCHER_HEADLESS", "1", 1);
    }
    // What the libraries print (the packer's sizes, the Launcher's console log) would bury
    // the steps: it goes to a file of the demo.
    std::error_code error;
    std::filesystem::create_directories(stage.Folder(), error);
    const std::string output = stage.Folder() + "/demo-output.txt";
    if (!DemoQuietConsole(output, why)) {
        DemoComplain("demo: " + why);
        return 1;
    }
    if (!stage.Prepare()) return 1;
    // As a player who starts the Launcher from its folder: the game starts in the same one.
    if (chdir(stage.Folder().c_str()) != 0) {
        DemoComplain("demo: cannot change to the folder " + stage.Folder());
        return 1;
    }
    if (shown) return RunShownLauncher(stage);
    DemoSay("Driving the Launcher headless; a picture of the main window at each step goes to " +
            stage.ScreensFolder());
    DemoSay("The Launcher's own log: " + stage.Folder() + "/LauncherLog; the programs' other output: " + output);
    // The Launcher's log also goes to the console; its file has it all already.
    std::ofstream quiet("/dev/null");
    std::streambuf* console = std::cerr.rdbuf(quiet.rdbuf());
    int code = 1;
    {
        CDemoDriver driver(stage);
        code = driver.Run();
    }
    std::cerr.rdbuf(console);
    stage.Stop();
    return code;
}
