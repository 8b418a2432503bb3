/*
 * Lets processes of the same user find one another's top-level windows and ask for a restore, a
 * show or a bring-to-front. A foreign window's handle packs the owner's process id into its high
 * 32 bits and the local id into its low 32. Each entry file, pid-id.win, is rewritten whole on
 * every change, and entries of processes that ended are deleted while searching. The receiving
 * process does not act at once: it posts the work to the window's own thread, and its reply says
 * only whether that post succeeded.
 */
#include "UiText.h"
#include "WinSync.h"
#include "WinUserState.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Top-level windows are published to the other processes of this user as one small file
// each in the user's runtime folder; a process answers requests for its windows on a
// Unix socket there. Only a restore, a show and a bring-to-front cross the boundary.
namespace uiwin {
namespace {

std::string BaseDir()
{
    return Win32RuntimeFolder();
}

// A folder of ours that nobody else can write; refuses one that another user owns.
bool EnsurePrivateDir(const std::string& path)
{
    // Creates each ancestor in turn, ignoring failures such as one that already exists: for
    // /a/b/windows it tries /a, then /a/b, then the full path.
    size_t pos = 0;
    while ((pos = path.find('/', pos + 1)) != std::string::npos) {
        mkdir(path.substr(0, pos).c_str(), 0700);
    }
    mkdir(path.c_str(), 0700);
    struct stat st {};
    // lstat does not follow links, so a symlink in place of the folder is refused, as is a folder
    // owned by another user.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    // Group and other permission bits are stripped; if stripping fails, the folder is refused.
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

std::string WindowsDir()
{
    std::string dir = BaseDir() + "/windows";
    // Empty when the folder is unusable; every caller then skips its cross-process work.
    return EnsurePrivateDir(dir) ? dir : std::string();
}

uint32_t LocalId(HWND hwnd)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd) & 0xFFFFFFFFu);
}

pid_t ProcessOf(HWND hwnd)
{
    return static_cast<pid_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd)) >> 32);
}

// The inverse of ProcessOf and LocalId: pid 4321 and id 7 give 4321 * 2^32 + 7, which splits back
// into the same two. Answer relies on a local window's handle having this form with its own pid.
HWND MakeRemote(pid_t pid, uint32_t id)
{
    uint64_t value = (static_cast<uint64_t>(pid) << 32) | id;
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

std::string EntryPath(const std::string& dir, pid_t pid, uint32_t id)
{
    return dir + "/" + std::to_string(pid) + "-" + std::to_string(id) + ".win";
}

std::string SocketPath(const std::string& dir, pid_t pid)
{
    return dir + "/" + std::to_string(pid) + ".sock";
}

// Signal 0 only probes whether the process exists; EPERM means it exists but belongs to another
// user.
bool ProcessAlive(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

struct Entry {
    std::wstring className;
    std::wstring title;
    bool visible = false;
    bool iconic = false;
};

// Each line is split at its first '=', so a title containing '=' survives; lines without '=' and
// unknown keys are skipped. The entry is accepted only with four recognised lines, so a file cut
// short is rejected.
bool ReadEntry(const std::string& path, Entry* entry)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    int fields = 0;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "class")
            entry->className = UiFromUtf8(value), ++fields;
        else if (key == "title")
            entry->title = UiFromUtf8(value), ++fields;
        else if (key == "visible")
            entry->visible = value == "1", ++fields;
        else if (key == "iconic")
            entry->iconic = value == "1", ++fields;
    }
    return fields == 4;
}

// Line breaks cannot occur in a field: they would split the entry.
std::string OneLine(const std::wstring& text)
{
    std::string utf8 = UiToUtf8(text);
    for (char& c : utf8) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return utf8;
}

// Writing a .tmp sibling and renaming it over the entry means readers see the old file or the new
// one whole. If the temp file cannot be opened, the old entry stays.
void WriteEntry(const std::string& path, const Entry& entry)
{
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return;
        out << "class=" << OneLine(entry.className) << "\n"
            << "title=" << OneLine(entry.title) << "\n"
            << "visible=" << (entry.visible ? 1 : 0) << "\n"
            << "iconic=" << (entry.iconic ? 1 : 0) << "\n";
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}

// Rebuilds the local handle from this process's pid and refuses unknown ids, dying windows and
// child windows.
bool Answer(const std::string& verb, uint32_t id, long value)
{
    HWND hwnd = MakeRemote(getpid(), id);
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr || rec->destroying || rec->parent != nullptr) return false;
    }
    if (verb == "show") {
        int cmd = static_cast<int>(value);
        // Only show commands that make the window visible or restore it are accepted.
        if (cmd != SW_SHOW && cmd != SW_SHOWNORMAL && cmd != SW_RESTORE) return false;
        return PostToOwner(hwnd, [hwnd, cmd] { return static_cast<LRESULT>(ShowWindow(hwnd, cmd)); });
    }
    if (verb == "syscommand") {
        if (value != static_cast<long>(SC_RESTORE)) return false;
        return PostToOwner(hwnd, [hwnd] { return SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0); });
    }
    if (verb == "foreground") {
        return PostToOwner(hwnd, [hwnd] { return static_cast<LRESULT>(SetForegroundWindow(hwnd)); });
    }
    return false;
}

// Serves one connection at a time until accept fails with anything other than EINTR.
void Serve(int server)
{
    for (;;) {
        int client = accept(server, nullptr, nullptr);
        if (client < 0) {
            if (errno == EINTR) continue;
            return;
        }
        struct ucred cred {};
        socklen_t len = sizeof(cred);
        // Only a peer running as this process's user gets its request carried out; others always
        // receive no.
        bool trusted = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
        char buffer[128] = {};
        pollfd pfd{client, POLLIN, 0};
        // Waits up to 2 s for the request and reads at most 127 bytes, keeping the terminating
        // zero; a silent client receives no.
        ssize_t n = poll(&pfd, 1, 2000) > 0 ? read(client, buffer, sizeof(buffer) - 1) : -1;
        bool ok = false;
        if (trusted && n > 0) {
            char verb[32] = {};
            unsigned long id = 0;
            long value = 0;
            // Expects a verb, a window id and a value separated by spaces; the verb is cut at 31
            // characters.
            if (sscanf(buffer, "%31s %lu %ld", verb, &id, &value) == 3) {
                ok = Answer(verb, static_cast<uint32_t>(id), value);
            }
        }
        const char* reply = ok ? "ok\n" : "no\n";
        ssize_t written = write(client, reply, strlen(reply));
        (void)written;
        close(client);
    }
}

// Runs once per process. A path too long for sun_path, or any socket failure, leaves the process
// without a listener, and requests for its windows then fail.
void StartListener(const std::string& dir)
{
    static std::once_flag once;
    std::call_once(once, [dir] {
        std::string path = SocketPath(dir, getpid());
        sockaddr_un addr{};
        if (path.size() >= sizeof(addr.sun_path)) return;
        int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server < 0) return;
        addr.sun_family = AF_UNIX;
        memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        // Removes any socket file left at this path, which would otherwise make bind fail.
        unlink(path.c_str());
        if (bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(server, 8) != 0) {
            close(server);
            return;
        }
        std::thread(Serve, server).detach();
    });
}

Entry SnapshotLocked(const WindowRecord& rec)
{
    Entry entry;
    entry.className = rec.className;
    entry.title = rec.title;
    entry.visible = rec.visible;
    entry.iconic = rec.iconic;
    return entry;
}

} // namespace

// Starts the listener before publishing, so a process that finds the entry can reach the socket.
// The path is kept in the record so that updates and unregistration find the file.
void RemoteRegister(HWND hwnd)
{
    std::string dir = WindowsDir();
    if (dir.empty()) return;
    StartListener(dir);
    std::string path = EntryPath(dir, getpid(), LocalId(hwnd));
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr) return;
        rec->registryFile = path;
        entry = SnapshotLocked(*rec);
    }
    WriteEntry(path, entry);
}

void RemoteUpdate(HWND hwnd)
{
    std::string path;
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        // Windows that were never registered, or are being destroyed, are skipped.
        if (rec == nullptr || rec->registryFile.empty() || rec->destroying) return;
        path = rec->registryFile;
        entry = SnapshotLocked(*rec);
    }
    WriteEntry(path, entry);
}

void RemoteUnregister(const std::string& file)
{
    unlink(file.c_str());
}

// Returns the first match from another living process, in directory order; a null class or name
// matches anything.
HWND RemoteFind(LPCWSTR className, LPCWSTR windowName)
{
    std::string dir = WindowsDir();
    if (dir.empty()) return nullptr;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return nullptr;
    HWND found = nullptr;
    while (dirent* de = readdir(d)) {
        long pid = 0;
        unsigned long id = 0;
        char tail[8] = {};
        // The %4s field must read exactly win, so a temporary 12-3.win.tmp yields "win." and is
        // skipped.
        if (sscanf(de->d_name, "%ld-%lu.%4s", &pid, &id, tail) != 3 || strcmp(tail, "win") != 0) {
            continue;
        }
        if (pid == getpid()) continue;
        std::string path = dir + "/" + de->d_name;
        if (!ProcessAlive(static_cast<pid_t>(pid))) {
            // The owning process is gone, so the entry is deleted before moving on.
            unlink(path.c_str()); // left behind by a process that ended without cleaning up
            continue;
        }
        Entry entry;
        if (!ReadEntry(path, &entry)) continue;
        if (className != nullptr && entry.className != className) continue;
        if (windowName != nullptr && entry.title != windowName) continue;
        found = MakeRemote(static_cast<pid_t>(pid), static_cast<uint32_t>(id));
        break;
    }
    closedir(d);
    return found;
}

bool RemoteState(HWND hwnd, bool* visible, bool* iconic, std::wstring* title)
{
    std::string dir = WindowsDir();
    pid_t pid = ProcessOf(hwnd);
    // False when the folder, the process or a complete entry is missing; each output is optional.
    if (dir.empty() || !ProcessAlive(pid)) return false;
    Entry entry;
    if (!ReadEntry(EntryPath(dir, pid, LocalId(hwnd)), &entry)) return false;
    if (visible != nullptr) *visible = entry.visible;
    if (iconic != nullptr) *iconic = entry.iconic;
    if (title != nullptr) *title = entry.title;
    return true;
}

bool RemoteCommand(HWND hwnd, const std::string& verb, long value)
{
    std::string dir = WindowsDir();
    pid_t pid = ProcessOf(hwnd);
    if (dir.empty() || !ProcessAlive(pid)) return false;
    std::string path = SocketPath(dir, pid);
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        // Sends one line, "verb id value", and waits up to 2 s for the reply. The result is true
        // only when the reply begins with ok, meaning the other process queued the work.
        std::string request = verb + " " + std::to_string(LocalId(hwnd)) + " " + std::to_string(value) + "\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char reply[8] = {};
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 2000) > 0 && read(fd, reply, sizeof(reply) - 1) > 0) {
                ok = strncmp(reply, "ok", 2) == 0;
            }
        }
    }
    close(fd);
    return ok;
}

} // namespace uiwin
