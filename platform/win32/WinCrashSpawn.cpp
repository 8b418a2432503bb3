#include "WinCrashSafe.h"
#include "WinCrashSafeText.h"
#include "WinSpawn.h"
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const int kMaxArgs = 64;
const size_t kArgsMax = 8192;

// A raw fork: the C library's fork handlers take locks that a crashed thread may hold.
long RawFork()
{
    return syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
}

void WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void RunProgram(const char* path, char* const* argv, const char* directory, int reportFd)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const long self = syscall(SYS_getpid);
    WriteAll(reportFd, &self, sizeof(self));
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    // Nothing of ours goes along: every descriptor above the standard ones closes on exec.
    if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0) {
        for (int fd = 3; fd < 4096; ++fd) {
            if (fd != reportFd) close(fd);
        }
    }
    int error = 0;
    if (directory && chdir(directory) != 0) error = errno;
    if (!error) {
        execve(path, argv, environ);
        error = errno;
    }
    WriteAll(reportFd, &error, sizeof(error));
    _exit(127);
}

} // namespace

int Win32SplitParameters(const char* text, char* out, unsigned long size, char** argv, int maxArgs)
{
    int count = 0;
    size_t at = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        if (count >= maxArgs || at >= size) return -1;
        argv[count++] = out + at;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (at + 2 >= size) return -1;
            if (*p == '\\') {
                size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                const size_t keep = *p == '"' ? slashes / 2 : slashes;
                if (at + keep + 2 >= size) return -1;
                for (size_t i = 0; i < keep; ++i) out[at++] = '\\';
                if (*p == '"' && slashes % 2) {
                    out[at++] = '"';
                    ++p;
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    out[at++] = '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                out[at++] = *p++;
            }
        }
        out[at++] = '\0';
    }
    return count;
}

bool Win32SpawnDetached(const char* path, char* const* argv, const char* directory, long* processId)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const long child = RawFork();
    if (child == 0) {
        close(report[0]);
        setsid();
        // The program runs as a grandchild, so that nobody has to wait for it.
        const long grandchild = RawFork();
        if (grandchild == 0) RunProgram(path, argv, directory, report[1]);
        _exit(grandchild > 0 ? 0 : 1);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return false;
    }
    int status = 0;
    long waited;
    do {
        waited = waitpid(static_cast<pid_t>(child), &status, 0);
    } while (waited < 0 && errno == EINTR);
    // The program's id comes first; an error number follows only when it did not start.
    long id = 0;
    int error = 0;
    ssize_t n;
    do {
        n = read(report[0], &id, sizeof(id));
    } while (n < 0 && errno == EINTR);
    const bool gotId = n == static_cast<ssize_t>(sizeof(id));
    do {
        n = read(report[0], &error, sizeof(error));
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    const bool childOk = waited < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!childOk || !gotId || n != 0) return false;
    if (processId) *processId = id;
    return true;
}

BOOL CrashStartProcessW(LPCWSTR program, LPCWSTR parameters)
{
    char path[kCrashPathMax];
    if (!program || !CrashLinuxPathOf(program, path, sizeof(path))) return FALSE;
    if (access(path, X_OK) != 0 && (!CrashDropExeSuffix(path) || access(path, X_OK) != 0)) return FALSE;
    char text[kArgsMax];
    char args[kArgsMax];
    char* argv[kMaxArgs + 2];
    argv[0] = path;
    int count = 0;
    if (parameters) {
        if (!CrashWideToUtf8(parameters, text, sizeof(text))) return FALSE;
        count = Win32SplitParameters(text, args, sizeof(args), argv + 1, kMaxArgs);
        if (count < 0) return FALSE;
    }
    argv[count + 1] = nullptr;
    return Win32SpawnDetached(path, argv, nullptr, nullptr) ? TRUE : FALSE;
}
