#pragma once
#include <Win32.h>

#include "LauncherInfo.h"

class CGameLauncherWnd;

// What the launcher-information worker gets: the window it reports to and the request.
struct CNewsJob {
    CGameLauncherWnd* owner = nullptr;
    HWND window = nullptr;
    LauncherInfoRequest request;
};

// What the background worker gets.
struct CBackgroundJob {
    CGameLauncherWnd* owner = nullptr;
    BackgroundRequest request;
};
