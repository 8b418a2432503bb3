#pragma once

#include <cstdio>
#include <string>

// What a run of the demo was asked for on its command line.
struct DemoOptions {
    std::string folder = "/tmp/launcher-demo"; // an absolute Linux path; everything of the demo lives below it
    int megabytes = 48;                        // the game package's data when it is made
    long long speedKB = 4096;                  // the Launcher's download limit (KB/s), 0 for none
    int cutAtPercent = 40;                     // where the services cut the first download, 0 for never
    bool headless = false;                     // drive the Launcher even where a display is there
    bool help = false;
};

// Reads argv into options; false, with why, for an unknown option or a bad value.
bool ReadDemoOptions(int argc, char** argv, DemoOptions& options, std::string& why);

// The options and what the demo does, for --help.
void PrintDemoUsage(FILE* out);

// Whether this run shows the real window: a display is there (DISPLAY or WAYLAND_DISPLAY)
// and neither --headless nor LAUNCHER_HEADLESS=1 asked for none.
bool DemoShowsWindow(const DemoOptions& options);
