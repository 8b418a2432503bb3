/*
 * Runs the built Launcher as a child process on the display for the shown demo. It links or copies
 * the built program to the stage's program path and starts it, sending its console output to a
 * file in the demo folder. It then waits for the Launcher to end, reports how it ended, and
 * reports the install folder that the Launcher stored in the registry.
 */
#include "DemoShownLauncher.h"

#include <Win32.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "CDemoStage.h"
#include "DemoOutput.h"
#include "DemoPrograms.h"
#include "LauncherConstants.h"
#include "StringUtil.h"
#include "registry/CRegistry.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A fresh link each run, so that the folder always holds the program just built.
bool PlaceLauncher(const std::string& built, const std::string& placed)
{
    // remove's error is ignored, since a missing file is the usual case. create_hard_link fails
    // when the target exists, so the removal must come first. A link can also fail across
    // filesystems, and then the program is copied instead.
    std::error_code error;
    fs::remove(placed, error);
    fs::create_hard_link(built, placed, error);
    if (error) {
        error.clear();
        fs::copy_file(built, placed, fs::copy_options::overwrite_existing, error);
    }
    if (error) {
        DemoComplain("demo: cannot put the Launcher into " + placed + ": " + error.message());
        return false;
    }
    return true;
}

} // namespace

int RunShownLauncher(CDemoStage& stage)
{
    const std::string built = DemoBuiltProgram("Launcher");
    if (built.empty()) {
        DemoComplain("demo: no Launcher program beside the demo; build the target Launcher");
        return 1;
    }
    const std::string program = stage.ProgramPath();
    if (!PlaceLauncher(built, program)) return 1;
    DemoSay("Starting the Launcher on your display: " + program);
    DemoSay("  Click through the main road yourself: choose the install folder (the default is " + stage.Folder() +
            "/" + LAUNCHER_GAME_CODE_TEXT + " Game), download, and play; close the Launcher to end the demo.");

    // Its console output would bury the services' lines; its log file has it all as well.
    const std::string output = stage.Folder() + "/launcher-output.txt";
    DemoSay("  The Launcher's console output goes to " + output);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, so failed itself goes to
    // strerror.
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        DemoComplain("demo: cannot start " + program + ": " + std::strerror(failed));
        return 1;
    }
    int status = 0;
    // Retries only while waitpid is interrupted by a signal.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Reports the exit code for a normal exit; otherwise it reports the signal that ended the
    // process.
    DemoSay("The Launcher ended" + (WIFEXITED(status) ? " with code " + std::to_string(WEXITSTATUS(status))
                                                      : " by signal " + std::to_string(WTERMSIG(status))));
    std::wstring folder;
    std::string linux;
    // Reads GameInstallPath under SOFTWARE\<kGameCode>. The folder is reported only when both the
    // read and the path conversion succeed, and trailing slashes are trimmed except for a lone
    // "/".
    if (CRegistry().ReadString(FormatWString(L"SOFTWARE\\%s", kGameCode), L"GameInstallPath", folder) ==
            ERROR_SUCCESS &&
        Win32PathToLinux(folder, linux)) {
        while (linux.size() > 1 && linux.back() == '/') linux.pop_back();
        DemoSay("The game's install folder: " + linux);
    }
    // The Launcher's own exit code is always 0; anything else is a failure of the run.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
