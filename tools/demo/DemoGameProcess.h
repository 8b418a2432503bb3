#pragma once

#include <string>
#include <vector>

// The running copies of program (a Linux path), found by their image as the Launcher's
// own lookup finds them; a Windows file name's ".exe" may be missing on Linux.
std::vector<int> DemoProcessesOf(const std::string& program);

// Asks the game of process pid to end, as a player who quits it: SIGTERM, which the demo
// game takes as its quit. False when the process is gone already.
bool DemoAskGameToExit(int pid);
