#pragma once

#include <string>

// One line of the demo's report on standard output, whole and at once: the driver and the
// services' threads both tell.
void DemoSay(const std::string& line);
// The same on standard error, for what went wrong.
void DemoComplain(const std::string& line);
