#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A program that a test runs in the background: standard input from /dev/null, standard
// output and error appended to outputFile, the environment env ("NAME=value"). Killed
// (SIGKILL) when the object goes if the test did not stop it.
class CBackgroundProgram {
public:
    CBackgroundProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& outputFile);
    ~CBackgroundProgram();
    CBackgroundProgram(const CBackgroundProgram&) = delete;
    CBackgroundProgram& operator=(const CBackgroundProgram&) = delete;

    pid_t Pid() const { return m_pid; }
    // Whether it has ended (it is then reaped).
    bool Ended();
    // Sends signo to its pid and waits: the exit status, 128 + signal when a signal ended
    // it, -1 when it did not end within timeoutMs or never started.
    int Stop(int signo, int timeoutMs = 30000);

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = -1;
};

// This process's environment without the variables named in drop, followed by add.
std::vector<std::string> TestEnvironment(const std::vector<std::string>& drop, const std::vector<std::string>& add);

// Polls condition every 20 ms until it holds; false when timeoutMs passed first.
bool PollUntil(const std::function<bool()>& condition, int timeoutMs);

// The whole text of the file at path (a program's output); "" when it cannot be read.
std::string ReadTextFile(const std::string& path);
