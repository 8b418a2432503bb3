#pragma once
#include "Logger.h"

// The start-up and shutdown write their lines as the program's entry file, under the
// name of the routine that writes them.
#define LAUNCHER_APP_LOG(function, text) CLogger::GetInstance().WriteW(2, "gamelauncher", __LINE__, function, text)
