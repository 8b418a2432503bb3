/*
 * Runs one launcher. The message loop and shutdown happen only when Start succeeds, and if workers
 * outlast shutdown the process ends at once.
 */
#include "LauncherMain.h"

#include "CLauncherRun.h"

int LauncherMain(HINSTANCE instance)
{
    CLauncherRun run(instance);
    if (run.Start()) {
        run.RunMessageLoop();
        run.Shutdown();
        run.EndIfWorkersStillRun(0);
    }
    return 0;
}
