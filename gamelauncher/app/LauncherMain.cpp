#include "LauncherMain.h"

#include "CLauncherRun.h"

int LauncherMain(HINSTANCE instance)
{
    CLauncherRun run(instance);
    if (run.Start()) {
        run.RunMessageLoop();
        run.Shutdown();
    }
    return 0;
}
