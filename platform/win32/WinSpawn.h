#pragma once

// Starts path with argv (argv[0] included, null-terminated) as a process of its own:
// in a new session, in directory (null: the current folder), with its standard
// streams on /dev/null and no descriptor of ours, as the grandchild of a raw fork
// so that nobody has to wait for it. Signal-safe. True once the program runs;
// *processId (may be null) gets its id. As on Windows, the program's parent is the
// process that created it, even after that one has ended: its environment carries
// the creator's id under kWin32CreatorVariable, which process snapshots read.
extern const char kWin32CreatorVariable[];
bool Win32SpawnDetached(const char* path, char* const* argv, const char* directory, long* processId);

// A waitable handle to a process that is not our child: signalled once it has gone.
void* Win32MakeProcessHandle(long processId);

// Splits a UTF-8 parameter text by the Windows rules into out: blanks separate
// outside quotes, 2n backslashes before a quote give n and the quote groups,
// 2n+1 give n and a literal quote, "" inside quotes is a quote. The pieces go to
// argv; the count, or -1 when they do not fit. Signal-safe.
int Win32SplitParameters(const char* text, char* out, unsigned long size, char** argv, int maxArgs);
