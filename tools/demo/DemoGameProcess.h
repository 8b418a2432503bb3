#pragma once

#include <string>
#include <vector>

// The running copies of program (a Linux path), found by their image as the Launcher's
// own lookup finds them; a Windows file name's ".exe" may be missing on Linux.
std::vector<int> DemoProcessesOf(const std::string& program);

// Asks the game of process pid to end, as a player who quits it: SIGTERM, which the demo
// game takes as its quit. False when the process is gone already.
bool DemoAskGameToExit(int pid);

// What the demo game of process pid wrote about its start into report (a Linux path):
// its arguments after the program's name, joined by spaces, and its current folder.
// False while there is no report of that process.
bool DemoReadGameReport(const std::string& report, int pid, std::string& arguments, std::string& folder);
