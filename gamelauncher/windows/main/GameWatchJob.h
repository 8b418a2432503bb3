#pragma once
#include "GameWatch.h"

class CGameLauncherWnd;

// What the game watch gets: its copies of the start and the window it reports to.
struct CGameWatchJob {
    CGameLauncherWnd* window = nullptr;
    GameWatchRequest request;
};
