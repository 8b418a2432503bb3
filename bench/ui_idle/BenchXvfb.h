#pragma once
#include <string>
#include <sys/types.h>

// A private X server for the presenter's benches: Xvfb on a display number it picks
// itself, with both of its output streams on /dev/null. Its process id, or -1 when it
// could not start; the display name (":N") in *display.
pid_t StartXvfb(int width, int height, std::string* display);

// Ends a process this bench started, by its id, and waits for it.
void StopProcess(pid_t pid);
