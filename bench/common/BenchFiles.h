#pragma once

#include <string>

// Seconds on a steady clock.
double Now();
// User and system seconds of RUSAGE_SELF or RUSAGE_CHILDREN.
double CpuSeconds(int who);
// Writes mib MiB of pseudo-random data in which every MiB differs; false on failure.
bool MakeFile(const std::string& path, size_t mib);
