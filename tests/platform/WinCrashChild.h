#pragma once
#include <string>

// Text that the crashing function keeps on its stack, to be found in the dump.
constexpr char kStackMarker[] = "STACK-MARKER-5150";

// Runs one crash scenario in this process (see WinCrashChild.cpp): "segv", "bus",
// "ill", "fpe", "abort" crash under a filter that writes crash.dmp and filter.txt
// into $WIN32_CRASH_DIR; "search:<kind>" lets the filter pass the crash on;
// "debugger" writes whether a tracer is seen; "traced:<scenario>" runs one under a tracer.
void RunWin32CrashScenario(const std::string& scenario);
