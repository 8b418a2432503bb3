#pragma once

#include <string>

// The program called name that the build put beside the running program (the demo, the
// demo services), as a Linux path; "" when it is not there or cannot be run.
std::string DemoBuiltProgram(const std::string& name);
