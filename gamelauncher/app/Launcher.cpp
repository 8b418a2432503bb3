/*
 * Windows wide-character entry point: it runs LauncherMain with the instance and returns its exit
 * code.
 */
#include "LauncherMain.h"

#include "WinEntryPointW.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show)
{
    return LauncherMain(instance);
}
