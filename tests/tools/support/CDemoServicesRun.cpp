/*
 * Runs the demo-services program in the background for a test and reads what it prints. The
 * constructor may first seed the state folder, then empties the output file and starts the program
 * through CBackgroundProgram. Every query reads the whole output file again, so each call sees the
 * lines written so far. Value and both waits are built on LinesStarting.
 */
#include "support/CDemoServicesRun.h"

#include <ChildProcess.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Copies the package and patch that the build made for "--size-mb 1" into a state folder
// that has none yet: the services find them made and do not pack the game again. Nothing
// is left of a copy that failed, so that the services then make their own.
void SeedDemoState(const std::string& stateFolder, const std::vector<std::string>& extraArgs)
{
#ifdef DEMO_STATE_SEED_DIR
    namespace fs = std::filesystem;
    // The option counts only when the very next argument is exactly "1": {"--size-mb", "2"} or a
    // trailing "--size-mb" seeds nothing.
    const auto size = std::find(extraArgs.begin(), extraArgs.end(), "--size-mb");
    if (size == extraArgs.end() || size + 1 == extraArgs.end() || *(size + 1) != "1") return;
    std::error_code error;
    // The error_code overloads throw nothing, and a failed check reads as false. A state folder
    // that already has packages is left as it is.
    if (!fs::is_directory(DEMO_STATE_SEED_DIR, error) || fs::exists(stateFolder + "/packages", error)) return;
    fs::create_directories(stateFolder, error);
    std::vector<fs::path> copied;
    // If the seed folder cannot be opened, error is set and the iterator is at its end, so nothing
    // is copied.
    for (const fs::directory_entry& entry : fs::directory_iterator(DEMO_STATE_SEED_DIR, error)) {
        if (error) break;
        const fs::path target = fs::path(stateFolder) / entry.path().filename();
        // The target is recorded before the copy, so a copy that stops halfway is removed too.
        copied.push_back(target);
        fs::copy(entry.path(), target, fs::copy_options::recursive, error);
    }
    // One failed entry undoes every copy made so far, not only the one that failed.
    if (error)
        for (const fs::path& path : copied) fs::remove_all(path, error);
#else
    (void)stateFolder;
    (void)extraArgs;
#endif
}

} // namespace

std::string DemoServicesProgram()
{
    return TestBinaryDir() + "/demo-services";
}

CDemoServicesRun::CDemoServicesRun(const std::string& stateFolder, const std::vector<std::string>& extraArgs)
    : m_output(stateFolder + ".output")
{
    // Seeding comes before the start so that the program finds the files when it starts.
    SeedDemoState(stateFolder, extraArgs);
    std::vector<std::string> args = {DemoServicesProgram(), "--dir", stateFolder};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // Truncating keeps lines from an earlier run into the same output file from being taken for
    // this run's.
    std::ofstream(m_output, std::ios::trunc).close();
    // Empty drop and add lists pass this process's environment through unchanged.
    m_program.reset(new CBackgroundProgram(args, TestEnvironment({}, {}), m_output));
}

bool CDemoServicesRun::WaitUntilReady(int timeoutMs)
{
    bool ended = false;
    const bool ready = PollUntil(
        [&] {
            // A ready line wins even when the program has already ended. Only without one does an
            // ended program stop the wait early.
            if (!LinesStarting("ready: ").empty()) return true;
            ended = m_program->Ended();
            return ended;
        },
        timeoutMs);
    // PollUntil also returns true when the program ended, so ended tells that case apart from
    // readiness.
    return ready && !ended;
}

bool CDemoServicesRun::WaitForLine(const std::string& prefix, int timeoutMs) const
{
    // The exit of the program is not checked here: a line that never comes costs the whole
    // timeout.
    return PollUntil([&] { return !LinesStarting(prefix).empty(); }, timeoutMs);
}

std::vector<std::string> CDemoServicesRun::Lines() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_output, std::ios::binary);
    // The file is read in binary mode, so a '\r' before a newline stays in the line. A last line
    // without a newline is still returned.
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
    // The first matching line is used, and size + 2 skips the label and ": ". For example, "port:
    // 8443" with label "port" gives "8443".
    return lines.empty() ? std::string() : lines.front().substr(label.size() + 2);
}
