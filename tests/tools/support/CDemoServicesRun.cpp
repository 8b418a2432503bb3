#include "support/CDemoServicesRun.h"

#include <ChildProcess.h>

#include <fstream>

std::string DemoServicesProgram()
{
    return TestBinaryDir() + "/demo-services";
}

CDemoServicesRun::CDemoServicesRun(const std::string& stateFolder, const std::vector<std::string>& extraArgs)
    : m_output(stateFolder + ".output")
{
    std::vector<std::string> args = {DemoServicesProgram(), "--dir", stateFolder};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::ofstream(m_output, std::ios::trunc).close();
    m_program.reset(new CBackgroundProgram(args, TestEnvironment({}, {}), m_output));
}

bool CDemoServicesRun::WaitUntilReady(int timeoutMs)
{
    bool ended = false;
    const bool ready = PollUntil(
        [&] {
            if (!LinesStarting("ready: ").empty()) return true;
            ended = m_program->Ended();
            return ended;
        },
        timeoutMs);
    return ready && !ended;
}

bool CDemoServicesRun::WaitForLine(const std::string& prefix, int timeoutMs) const
{
    return PollUntil([&] { return !LinesStarting(prefix).empty(); }, timeoutMs);
}

std::vector<std::string> CDemoServicesRun::Lines() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_output, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> CDemoServicesRun::LinesStarting(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : Lines())
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    return found;
}

std::string CDemoServicesRun::Value(const std::string& label) const
{
    const std::vector<std::string> lines = LinesStarting(label + ": ");
    return lines.empty() ? std::string() : lines.front().substr(label.size() + 2);
}
