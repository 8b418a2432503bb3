#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/BackgroundProgram.h"

// The demo-services program run in the background by a test, with its output collected
// in a file beside its state folder.
class CDemoServicesRun {
public:
    // Starts bin/demo-services with "--dir stateFolder" and extraArgs. With "--size-mb 1",
    // a state folder without packages first gets the package and patch the build made.
    CDemoServicesRun(const std::string& stateFolder, const std::vector<std::string>& extraArgs = {});

    pid_t Pid() const { return m_program->Pid(); }
    // Waits for the line that says the services are ready; false on time-out or exit.
    bool WaitUntilReady(int timeoutMs = 120000);
    // Waits for a line that starts with prefix; false on time-out.
    bool WaitForLine(const std::string& prefix, int timeoutMs = 20000) const;
    std::vector<std::string> Lines() const;
    // The lines that start with prefix.
    std::vector<std::string> LinesStarting(const std::string& prefix) const;
    // What follows "label: " on the program's line of that label; "" without one.
    std::string Value(const std::string& label) const;
    // Sends signo to the program's pid and waits for its exit status (see CBackgroundProgram).
    int Stop(int signo) { return m_program->Stop(signo); }

private:
    std::string m_output;
    std::unique_ptr<CBackgroundProgram> m_program;
};

// The built program next to the test program.
std::string DemoServicesProgram();
