#pragma once

#include <string>

// One line of the demo's report on standard output, whole and at once: the driver and the
// services' threads both tell.
void DemoSay(const std::string& line);
// The same on standard error, for what went wrong.
void DemoComplain(const std::string& line);

// From now on DemoSay and DemoComplain alone reach the console: whatever else the process
// writes to its standard output and error (the libraries' own lines, a sanitizer's report)
// goes to the file at path (a Linux path), replaced. False, with why, when the file cannot
// be opened; the console then stays as it was.
bool DemoQuietConsole(const std::string& path, std::string& why);
