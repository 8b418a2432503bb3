#pragma once

#include <string>

// The program called name that the build put beside the demo (Linux path); "" when it
// is not there or cannot be run.
std::string DemoBuiltProgram(const std::string& name);
