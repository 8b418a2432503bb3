/*
 * Entry point that runs the uploader on the process's wide command line.
 */
#include "UploaderMain.h"

#include "WinCommandLine.h"
#include "WinEntryPoint.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    return UploaderMain(GetCommandLineW());
}
