/*
 * Starts a program as a detached process from crash and normal code using raw clone and system
 * calls, so the children touch no C library lock. Win32SpawnDetached forks a child that starts a
 * new session and forks again. The grandchild runs RunProgram, which reports its pid and then
 * either execs or writes an errno over a close-on-exec pipe. The parent reaps only the
 * intermediate child and reads the pipe to learn the outcome. Win32SplitParameters turns one
 * string into argv pieces by the Windows quoting rules, and CrashStartProcessW joins these for a
 * prepared folder path.
 */
#include "WinCrashSafe.h"
#include "WinCrashSafeText.h"
#include "WinSpawn.h"
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <alloca.h>
#include <unistd.h>

extern char** environ;

const char kWin32CreatorVariable[] = "WIN32_CREATOR_PROCESS_ID";

namespace {

const int kMaxArgs = 64;
const size_t kArgsMax = 8192;

// A raw fork: the C library's fork handlers take locks that a crashed thread may hold.
// The children make raw system calls only: another thread may have held any lock of the
// C library or of a sanitizer's runtime (whose exit runs a leak check) at the fork.
long RawFork()
{
    // Clone with only SIGCHLD behaves as fork: it returns 0 in the child, and the parent can
    // waitpid it.
    return syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
}

// Errors end the loop silently, since the children have no one to report them to.
void WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = syscall(SYS_write, fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

// "NAME=<id>" of the creator into out (at least 48 bytes).
void FormatCreator(long creator, char* out)
{
    size_t at = 0;
    for (const char* p = kWin32CreatorVariable; *p; ++p) out[at++] = *p;
    out[at++] = '=';
    char digits[24];
    int n = 0;
    // Digits are produced backwards, then reversed. For example, 4321 gives
    // "WIN32_CREATOR_PROCESS_ID=4321". The 24-letter name, '=', 20 digits and NUL need 46 bytes.
    unsigned long value = creator > 0 ? static_cast<unsigned long>(creator) : 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 20);
    while (n > 0) out[at++] = digits[--n];
    out[at] = '\0';
}

bool IsCreatorEntry(const char* entry)
{
    // Only the whole name followed by '=' matches, so "WIN32_CREATOR_PROCESS_IDX=1" is kept.
    const char* p = kWin32CreatorVariable;
    while (*p && *entry == *p) {
        ++p;
        ++entry;
    }
    return *p == '\0' && *entry == '=';
}

void RunProgram(const char* path, char* const* argv, const char* directory, int reportFd, char* creator)
{
    const unsigned long none = 0; // the kernel's signal set
    // The signal mask survives exec, so it is cleared to start the program with nothing blocked.
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof(none));
    const long self = syscall(SYS_getpid);
    // The pid goes first so the parent learns it even when exec later fails.
    WriteAll(reportFd, &self, sizeof(self));
    const int null = static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDWR));
    // When /dev/null cannot be opened, the standard streams are left as inherited.
    if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd) {
            if (fd != null) syscall(SYS_dup3, null, fd, 0);
        }
    }
    // Nothing of ours goes along: every descriptor above the standard ones closes on exec.
    if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0) {
        // Used when close_range fails: descriptors up to 4096 are closed directly, keeping
        // reportFd so the error can still be written.
        for (int fd = 3; fd < 4096; ++fd) {
            if (fd != reportFd) syscall(SYS_close, fd);
        }
    }
    int error = 0;
    if (directory && syscall(SYS_chdir, directory) != 0) error = errno;
    if (!error) {
        // Our environment, with the creator's entry in place of one we inherited.
        size_t count = 0;
        while (environ[count]) ++count;
        // The stack holds the array because the child must not use the heap. The two extra slots
        // are the creator entry and the terminating null.
        char** envp = static_cast<char**>(alloca((count + 2) * sizeof(char*)));
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            if (!IsCreatorEntry(environ[i])) envp[kept++] = environ[i];
        }
        envp[kept++] = creator;
        envp[kept] = nullptr;
        syscall(SYS_execve, path, argv, envp);
        error = errno;
    }
    // Reached only when chdir or execve failed; the parent reads this number after the pid.
    WriteAll(reportFd, &error, sizeof(error));
    syscall(SYS_exit_group, 127);
}

} // namespace

// Returns the piece count, or -1 when there are more than maxArgs pieces or out is too small.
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
            // Keeps room for the current character and the piece's NUL.
            if (at + 2 >= size) return -1;
            if (*p == '\\') {
                size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                // Example: two backslashes then a quote give one backslash and toggle quoting. One
                // backslash then a quote gives a literal quote. Backslashes not followed by a
                // quote are all kept.
                const size_t keep = *p == '"' ? slashes / 2 : slashes;
                if (at + keep + 2 >= size) return -1;
                for (size_t i = 0; i < keep; ++i) out[at++] = '\\';
                if (*p == '"' && slashes % 2) {
                    out[at++] = '"';
                    ++p;
                }
            } else if (*p == '"') {
                // Inside quotes, a doubled quote yields one literal quote and quoting continues.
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
    char creator[64];
    FormatCreator(syscall(SYS_getpid), creator);
    int report[2];
    // Both ends close on exec, so a successful exec closes the grandchild's write end and the
    // parent sees end of file after the pid.
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const long child = RawFork();
    if (child == 0) {
        syscall(SYS_close, report[0]);
        // The new session detaches the grandchild from this process's group. Since the
        // intermediate child exits at once, the grandchild never needs reaping here.
        syscall(SYS_setsid);
        // The program runs as a grandchild, so that nobody has to wait for it.
        const long grandchild = RawFork();
        if (grandchild == 0) RunProgram(path, argv, directory, report[1], creator);
        // Exit status 1 tells the parent that the second fork failed.
        syscall(SYS_exit_group, grandchild > 0 ? 0 : 1);
    }
    // The parent drops its write end, so the reads below end once the grandchild's copy closes.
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
    // A failed wait does not count against the start; the pipe contents then decide.
    const bool childOk = waited < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Success needs the full pid and then end of file; any bytes after the pid mean exec failed.
    if (!childOk || !gotId || n != 0) return false;
    if (processId) *processId = id;
    return true;
}

BOOL CrashStartProcessW(LPCWSTR program, LPCWSTR parameters)
{
    char path[kCrashPathMax];
    if (!program || !CrashLinuxPathOf(program, path, sizeof(path))) return FALSE;
    // The path is tried as given, then without ".exe".
    if (access(path, X_OK) != 0 && (!CrashDropExeSuffix(path) || access(path, X_OK) != 0)) return FALSE;
    char text[kArgsMax];
    char args[kArgsMax];
    // Slot 0 is the program, then up to kMaxArgs parameters, then the terminating null.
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
