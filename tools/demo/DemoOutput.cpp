/*
 * Keeps the demo's own report lines on the terminal while everything else the process prints goes
 * to a file. DemoQuietConsole duplicates the terminal's stdout and stderr, points descriptors 1
 * and 2 at the file, and keeps the duplicates as streams for DemoSay and DemoComplain. Until it
 * succeeds, those two write to stdout and stderr. One mutex serialises both the lines and the
 * switch itself.
 */
#include "DemoOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_outputLock;
// The console's own output and error once DemoQuietConsole has moved the process's away.
FILE* g_say = nullptr;
FILE* g_complain = nullptr;

void Write(FILE* out, const std::string& line)
{
    std::lock_guard<std::mutex> hold(g_outputLock);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

} // namespace

void DemoSay(const std::string& line)
{
    Write(g_say != nullptr ? g_say : stdout, line);
}

void DemoComplain(const std::string& line)
{
    Write(g_complain != nullptr ? g_complain : stderr, line);
}

bool DemoQuietConsole(const std::string& path, std::string& why)
{
    std::lock_guard<std::mutex> hold(g_outputLock);
    // A second call changes nothing and reports success.
    if (g_say != nullptr) return true;
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Flushing first sends text that is still buffered to the terminal rather than to the file.
    std::fflush(stdout);
    std::fflush(stderr);
    // The duplicates land at 3 or above and are close-on-exec, so a program started later does not
    // inherit them.
    const int say = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int complain = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    FILE* sayStream = say >= 0 ? fdopen(say, "w") : nullptr;
    FILE* complainStream = complain >= 0 ? fdopen(complain, "w") : nullptr;
    if (sayStream == nullptr || complainStream == nullptr || dup2(file, STDOUT_FILENO) < 0 ||
        dup2(file, STDERR_FILENO) < 0) {
        why = std::string("cannot move the console's output: ") + std::strerror(errno);
        if (sayStream != nullptr)
            std::fclose(sayStream);
        else if (say >= 0)
            close(say);
        if (complainStream != nullptr)
            std::fclose(complainStream);
        else if (complain >= 0)
            close(complain);
        close(file);
        return false;
    }
    close(file);
    g_say = sayStream;
    g_complain = complainStream;
    return true;
}
