#pragma once
#include <functional>
#include <string>
#include <vector>

struct CChildResult {
    int exitCode = -1; // the exit status, or 128 + signal number
    std::string out;   // everything written to standard output
    std::string err;   // everything written to standard error
    bool timedOut = false;
};

// Runs a program (argv[0] is its path) with extra environment entries "NAME=value",
// feeds it input, collects its output and waits for it, killing it after timeoutMs.
CChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                      const std::string& input = "", int timeoutMs = 30000);
// The folder of the running test program (built programs lie beside it).
std::string TestBinaryDir();
// Runs body in a forked child traced by this process, which passes every signal on as
// a debugger that lets the program go would; the child's exit status, or 128 +
// signal number.
int RunTracedChild(const std::function<void()>& body);
