#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// How a benchmark runs a program (never through a shell).
struct CBenchRun {
    // NAME=value entries added to the benchmark's own environment.
    std::vector<std::string> extraEnv;
    // Standard input from this file; the benchmark's own when empty.
    std::string inputFile;
    // Standard output (and with quietErrors standard error) to /dev/null.
    bool quiet = false;
    bool quietErrors = false;
    // Standard output collected here instead (quiet then does not apply to it).
    std::string* output = nullptr;
    // Grows to the program's peak resident memory, in KiB.
    long* peakKb = nullptr;
};

// Starts a program without waiting for it; its pid, or -1 when it could not start.
pid_t StartProgram(const std::vector<std::string>& args, const CBenchRun& how = {});
// Runs a program and waits for it; its exit status, or -1 when it could not start or did
// not exit by itself.
int RunProgram(const std::vector<std::string>& args, const CBenchRun& how = {});
// The same with its output to /dev/null, standard error too.
int RunSilently(const std::vector<std::string>& args);
