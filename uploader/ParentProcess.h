#pragma once

#include "WinTypes.h"

// The id of the process that started this one (the launcher), from a process
// snapshot; 0 when the snapshot fails (reported on standard error) or this
// process is not in it.
DWORD FindParentProcessId();
