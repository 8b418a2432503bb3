#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// A private X server for the presenter's benches: Xvfb on a display number it picks
// itself, with both of its output streams on /dev/null. Its process id, or -1 when it
// could not start; the display name (":N") in *display.
pid_t StartXvfb(int width, int height, std::string* display);

// Ends a process this bench started, by its id, and waits for it.
void StopProcess(pid_t pid);

// Starts argv[0] (a full path) with exactly env, both output streams into the file out, and
// closeFd (when not -1, such as the bench's own end of a pipe) closed in it; the other
// descriptors of the bench stay open in it. Its process id, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
            int closeFd = -1);

// Whether the file holds text.
bool FileHas(const std::string& path, const std::string& text);

// Whether the desktop shows a window of the Launcher's title.
bool LauncherWindowShown(const std::string& display);

// The demo services on loopback in folder, logging to log; their process id once they are
// ready, or -1 (after 60 s).
pid_t StartDemoServices(const std::string& program, const std::string& folder, const std::string& home,
                        const std::string& log);

// Makes the folders a Launcher bench works in below root: the services' folder (where the
// Launcher runs), a home and a private runtime folder.
void MakeLauncherFolders(const std::string& root);
// Removes root when the bench is done, or keeps it and says so when BENCH_KEEP is "1".
void FinishLauncherFolders(const char* bench, const std::string& root);

// The environment the Launcher runs in on display: a home and a runtime folder of its own
// below root, no session bus.
std::vector<std::string> LauncherEnvironment(const std::string& display, const std::string& root);
