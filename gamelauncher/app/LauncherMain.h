#pragma once
#include <Win32.h>

// The whole run of the launcher, as its entry calls it: start-up, the message loop,
// shutdown. The command line is not read. Always 0, the launcher's exit code.
int LauncherMain(HINSTANCE instance);
