#pragma once
#include <string>

class CCountData;

// Arms the crash handler for the whole run; the launcher's entry calls it first,
// before the log starts. It prepares the crash report from the program's folder and
// file version, the MAC address, a new GUID and the key shared with the uploader
// (the setting aes_key), and registers CrashExceptionFilter as the process's
// unhandled-exception filter. False when the report could not be prepared; the
// filter then writes nothing, and a crash ends the process as it would without it.
bool ArmCrashHandler();

// The folder of this program's crash dumps: the program folder's "LauncherLog\dump".
std::wstring CrashDumpFolder();

// Posts the crash events that earlier runs left in dumpFolder through reporter, one
// at a time and in place, so that each is sent or kept in the unsent-event queue
// before its file goes; an event the reporter cannot take stays for the next run.
// Blocks for the requests. Returns how many were taken.
int PostPendingCrashEvents(CCountData& reporter, const std::wstring& dumpFolder);

// Posts the pending crash events of CrashDumpFolder through the process's event
// reporter on a detached thread of its own and returns at once; the entry calls it
// once the log has started.
void StartPendingCrashEventPosts();
