#pragma once
#include <functional>
#include <json/value.h>
#include <string>

// The crash event cannot be posted while the process dies: the event reporter
// takes locks, the heap, SQLite and HTTPS, any of which the crashed thread may
// hold. The crash filter leaves it beside the dump instead, and the next run hands
// it to the event reporter, which sends it or keeps it in its unsent-event queue.

extern const char* const kCrashEventId;   // "launcher_mainInterface.generate_mini_dump.api"
extern const char* const kCrashEventPage; // "launcher_mainInterface"

// Writes "<dump path>.event" holding the event's parameters as compact JSON with a
// line feed: {"cost":<costMs>,"filename":"<dump path>"}. Signal-safe.
void WritePendingCrashEvent(const wchar_t* dumpPath, const char* dumpPathUtf8, long long costMs);

// Hands every pending crash event in dumpFolder (Windows form) to post, as its
// parameters written again in jsoncpp's compact form (members in name order, no
// blanks, non-ASCII text escaped, a line feed at the end), and deletes its file once
// post returned true; a refused event stays for the next run. A file that holds no
// valid event is logged and deleted. Returns how many events post took.
int ForwardPendingCrashEvents(const std::wstring& dumpFolder,
                              const std::function<bool(const std::string& parametersJson)>& post);
