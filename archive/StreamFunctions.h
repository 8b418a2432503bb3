#pragma once
#include "Win32.h"
#include "WinStreams.h"

// The system's stream-enumeration functions, looked up by name in kernel32 when
// the program starts; each is null where the system lacks it.
struct CStreamFunctions {
    FindFirstStreamWFunc findFirstStream = nullptr;
    FindNextStreamWFunc findNextStream = nullptr;
};

// The process-wide pair the file routines use.
CStreamFunctions& StreamFunctions();
