/*
 * Runs external programs for the benchmarks through posix_spawnp, never through a shell. Spawn
 * builds the environment and argument arrays and sets up the stdin, stdout and stderr redirections
 * and an optional output pipe; StartProgram returns at once, while RunProgram drains the pipe,
 * waits with wait4 and reports the exit status and peak memory.
 */
#include "BenchProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace {

// Starts args as how says; with output, pipeReader is the read end of its standard output.
pid_t Spawn(const std::vector<std::string>& args, const CBenchRun& how, int* pipeReader)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), how.extraEnv.begin(), how.extraEnv.end());
    std::vector<char*> envp, argv;
    // posix_spawnp takes non-const char*, so the pointers go into the env and copy strings, which
    // must outlive the spawn call.
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the child, except the write end duplicated onto
    // descriptor 1.
    if (how.output != nullptr && pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!how.inputFile.empty()) posix_spawn_file_actions_addopen(&actions, 0, how.inputFile.c_str(), O_RDONLY, 0);
    if (how.output != nullptr)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    else if (how.quiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (how.quietErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (how.output != nullptr) {
        // The parent's write end must be closed, or read would never see end-of-file after the
        // child exits.
        close(pipeEnds[1]);
        if (rc != 0)
            close(pipeEnds[0]);
        else
            *pipeReader = pipeEnds[0];
    }
    return rc == 0 ? pid : -1;
}

} // namespace

pid_t StartProgram(const std::vector<std::string>& args, const CBenchRun& how)
{
    CBenchRun started = how;
    started.output = nullptr; // nobody would read it
    int unused = -1;
    return Spawn(args, started, &unused);
}

int RunProgram(const std::vector<std::string>& args, const CBenchRun& how)
{
    int reader = -1;
    const pid_t pid = Spawn(args, how, &reader);
    if (pid < 0) return -1;
    if (reader >= 0) {
        how.output->clear();
        char buffer[4096];
        // Reads until end-of-file before waiting, since a child whose output filled the pipe would
        // block and never exit.
        for (ssize_t got; (got = read(reader, buffer, sizeof(buffer))) > 0;) how.output->append(buffer, got);
        close(reader);
    }
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    // Keeping the maximum lets one counter hold the largest peak over several runs; ru_maxrss is
    // in KiB on Linux.
    if (how.peakKb != nullptr) *how.peakKb = std::max(*how.peakKb, static_cast<long>(usage.ru_maxrss));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunSilently(const std::vector<std::string>& args)
{
    CBenchRun how;
    how.quiet = true;
    how.quietErrors = true;
    return RunProgram(args, how);
}
