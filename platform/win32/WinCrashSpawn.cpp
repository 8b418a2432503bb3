#include "WinCrashSafe.h"
#include "WinCrashSafeText.h"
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

// Splits a UTF-8 parameter text by the Windows rules into out: blanks separate
// outside quotes, 2n backslashes before a quote give n and the quote groups,
// 2n+1 give n and a literal quote, "" inside quotes is a quote.
int SplitParameters(const char* text, char* out, size_t size, char** argv, int maxArgs)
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
                while (*p == '\\') { ++slashes; ++p; }
                if (*p == '"') {
                    for (size_t i = 0; i < slashes / 2 && at + 1 < size; ++i) out[at++] = '\\';
                    if (slashes % 2) { out[at++] = '"'; ++p; }
                } else {
                    for (size_t i = 0; i < slashes && at + 1 < size; ++i) out[at++] = '\\';
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') { out[at++] = '"'; p += 2; }
                else { quoted = !quoted; ++p; }
            } else {
                out[at++] = *p++;
            }
        }
        out[at++] = '\0';
    }
    return count;
}

long RawFork() { return syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0); }

void RunProgram(const char* path, char** argv, int reportFd)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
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
    execve(path, argv, environ);
    const int error = errno;
    ssize_t ignored = write(reportFd, &error, sizeof(error));
    (void)ignored;
    _exit(127);
}

} // namespace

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
        count = SplitParameters(text, args, sizeof(args), argv + 1, kMaxArgs);
        if (count < 0) return FALSE;
    }
    argv[count + 1] = nullptr;

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return FALSE;
    // A raw fork: the C library's fork handlers take locks the crashed thread may hold.
    const long child = RawFork();
    if (child == 0) {
        close(report[0]);
        setsid();
        // The program runs as a grandchild, so that nobody has to wait for it.
        const long grandchild = RawFork();
        if (grandchild == 0) RunProgram(path, argv, report[1]);
        _exit(grandchild > 0 ? 0 : 1);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return FALSE;
    }
    int status = 0;
    long waited;
    do {
        waited = waitpid(static_cast<pid_t>(child), &status, 0);
    } while (waited < 0 && errno == EINTR);
    // The report pipe closes without a word once the program runs.
    int error = 0;
    ssize_t n;
    do {
        n = read(report[0], &error, sizeof(error));
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    const bool childOk = waited < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return childOk && n == 0 ? TRUE : FALSE;
}
