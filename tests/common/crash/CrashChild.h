#pragma once
#include <string>

// The crash child: the test program started with LAUNCHER_CRASH_CHILD set runs a
// launcher crash before main (see CrashChild.cpp) instead of its tests.
extern const char* const kCrashTestKey;     // the AES key of the crash tests
extern const wchar_t* const kCrashTestGuid; // the run's GUID in the dump names
extern const wchar_t* const kCrashTestMac;  // the MAC address in the dump names

// "crash" arms the launcher's filter on a prepared identity and crashes ("crash-no-key"
// the same without the key shared with the uploader); "armed" and
// "armed-worker" start as the launcher's entry does (ArmCrashHandler, with the program
// path from LAUNCHER_CRASH_PROGRAM) and crash on the main thread or on a worker;
// "traced:<scenario>" runs a scenario under a tracer.
void RunLauncherCrashScenario(const std::string& scenario);
