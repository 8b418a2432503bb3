/*
 * Runs a test program in the background with posix_spawn, with stdin read from /dev/null and
 * stdout and stderr appended to one file, and lets a test poll until it ends or signal it and
 * wait. Ended reaps the child without blocking and records its status, and Stop builds on it. The
 * destructor kills and reaps any child not yet reaped. PollUntil and TestEnvironment support these
 * runs.
 */
#include "support/BackgroundProgram.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

// The condition is checked before any sleep, so a timeout of 0 still tests it once; it is then
// re-checked every 20 ms until the deadline.
bool PollUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> TestEnvironment(const std::vector<std::string>& drop, const std::vector<std::string>& add)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool dropped = false;
        // Matching "NAME=" rather than NAME alone means dropping "PATH" keeps an entry such as
        // "PATHEXT=...".
        for (const std::string& name : drop) dropped = dropped || text.compare(0, name.size() + 1, name + "=") == 0;
        if (!dropped) env.push_back(text);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

CBackgroundProgram::CBackgroundProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                       const std::string& outputFile)
{
    // Copies give posix_spawn the non-const char pointers it takes, and they live until the call
    // returns.
    std::vector<std::string> args = argv, vars = env;
    std::vector<char*> argp, envp;
    for (std::string& arg : args) argp.push_back(&arg[0]);
    argp.push_back(nullptr);
    for (std::string& var : vars) envp.push_back(&var[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Fd 1 must be opened before it is duplicated onto fd 2, so both streams land in the same
    // file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // An m_pid of -1 marks a failed start; Ended then reports true and Stop returns -1.
    if (argp[0] == nullptr || posix_spawn(&m_pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

CBackgroundProgram::~CBackgroundProgram()
{
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool CBackgroundProgram::Ended()
{
    if (m_pid <= 0 || m_reaped) return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_reaped = true;
    // For example, a child killed by SIGKILL, signal 9, is recorded as 137.
    m_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return true;
}

int CBackgroundProgram::Stop(int signo, int timeoutMs)
{
    if (m_pid <= 0) return -1;
    // A child that has already been reaped gets no signal, and Stop just returns its recorded
    // status.
    if (!m_reaped) kill(m_pid, signo);
    // Returns -1 if the child is still running at the timeout, leaving it for the destructor to
    // kill.
    return PollUntil([this] { return Ended(); }, timeoutMs) ? m_status : -1;
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
