#pragma once

#include <string>

// Seconds on a steady clock.
double Now();
// User and system seconds of RUSAGE_SELF or RUSAGE_CHILDREN.
double CpuSeconds(int who);
// Writes mib MiB of pseudo-random data in which every MiB differs; false on failure.
bool MakeFile(const std::string& path, size_t mib);
// Seconds for one download of url into out by a single curl connection, with the curl
// process's user and system seconds in *cpu; negative on failure.
double CurlDownload(const std::string& url, const std::string& out, const std::string& caFile, double* cpu);
