/*
 * Runs test subprocesses in two ways. RunChild uses posix_spawn with standard input, output and
 * error redirected to pipes, then drives a single poll loop that feeds the input and gathers both
 * outputs until they reach EOF or the deadline passes. After the loop it reaps the child, and
 * RunTracedChild reaps the same way, reporting a signal death as 128 + the signal number.
 * RunTracedChild forks a child that asks to be traced, then acts as a debugger that keeps letting
 * it run. RunChild sets SIGPIPE to ignored for the whole process.
 */
#include "ChildProcess.h"
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string TestBinaryDir()
{
    char buf[PATH_MAX];
    // readlink does not add a NUL, so the returned length builds the string; on failure the path
    // is empty and substr(0, npos) returns "".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.find_last_of('/'));
}

CChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                      const std::string& input, int timeoutMs)
{
    CChildResult result;
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; dup2 onto descriptors 0, 1 and
    // 2 gives the child copies without that flag.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> env;
    // The child receives the whole current environment, with the extra entries appended after it.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& e : extraEnv) env.push_back(e);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // envp points into env's strings, which must stay alive until posix_spawn returns.
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's pipe ends, so the read ends reach EOF once the child and any
    // programs it started close theirs.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        // On a spawn failure, exitCode stays -1 and err holds the reason.
        result.err = std::strerror(rc);
        return result;
    }
    // Ignored process-wide, so writing to a child that has already exited fails with an error
    // instead of killing the test program.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    // With no input, standard input is closed at once so the child sees EOF immediately.
    if (input.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        struct pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {outPipe[0], POLLIN, 0};
        if (errOpen) fds[n++] = {errPipe[0], POLLIN, 0};
        // Standard input is polled only while unwritten input remains.
        if (inPipe[1] >= 0) fds[n++] = {inPipe[1], POLLOUT, 0};
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        // When the deadline passes, the child is killed; the waitpid below then reaps it, giving
        // exitCode 128 + 9 = 137.
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // A poll interrupted by a signal retries on the next turn with the remaining time.
        if (poll(fds, n, left) < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inPipe[1]) {
                ssize_t w = write(inPipe[1], input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // A partial write advances written; a failed write, such as after the child closes
                // its input, gives up on the rest.
                if (w < 0 || written == input.size()) {
                    close(inPipe[1]);
                    inPipe[1] = -1;
                }
                continue;
            }
            char buf[4096];
            ssize_t r = read(fds[i].fd, buf, sizeof(buf));
            bool isOut = fds[i].fd == outPipe[0];
            // A return of 0 or less from read means EOF or an error, so that output is no longer
            // polled.
            if (r <= 0)
                (isOut ? outOpen : errOpen) = false;
            else
                (isOut ? result.out : result.err).append(buf, static_cast<size_t>(r));
        }
    }
    if (inPipe[1] >= 0) close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Example: a normal exit(3) gives 3, and a death by SIGSEGV (11) gives 139.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

int RunTracedChild(const std::function<void()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        // The child stops itself before running body, so the parent is already tracing it when
        // body starts.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        body();
        _exit(0);
    }
    for (;;) {
        int status = 0;
        // 99 means the child could not be waited for.
        if (waitpid(child, &status, 0) < 0) return 99;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        const int sig = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
        // The SIGSTOP from the start is swallowed; every other stop signal is delivered, so the
        // child's handlers or default actions still run.
        ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(sig == SIGSTOP ? 0 : sig)));
    }
}
