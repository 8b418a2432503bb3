/*
 * Supplies the file, folder, debugger and debug-output calls of the crash filter using fixed
 * static tables and raw descriptors. Win32PrepareCrashFolder runs in normal code, under a mutex.
 * It records Windows folder prefixes with their Linux forms and publishes each entry with a
 * release store. The crash calls map a Windows path by matching it case-insensitively against
 * those prefixes. Open files live in a fixed slot table whose slot addresses serve as HANDLE
 * values. Slots are claimed and released with atomic test-and-set, so the crash path takes no
 * lock.
 */
#include "WinCrashSafe.h"
#include "WinCrashSafeText.h"
#include "WinFile.h"
#include "WinPath.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kMaxFolders = 8;
const int kMaxFiles = 4;

// windows holds the folder with trailing separators trimmed. linuxPath is empty for the root
// folder, so appending "/rest" still yields an absolute path.
struct CPreparedFolder {
    wchar_t windows[kCrashPathMax];
    size_t windowsLength;
    char linuxPath[kCrashPathMax];
};

std::mutex g_safePrepareLock;
CPreparedFolder g_folders[kMaxFolders];
// Published with a release store once a folder is complete, so the crash calls
// read only finished entries.
int g_folderCount = 0;

// used is the slot's claim flag; fd means something only while used is set.
struct CCrashFile {
    int fd;
    bool used;
};
CCrashFile g_files[kMaxFiles];
bool g_debugToStderr = false;

// Only ASCII letters fold, so other letters must match exactly.
wchar_t FoldCase(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Encodes one code point at out+at and advances at. For example, 0xE9 becomes the two bytes 0xC3
// 0xA9. Code points from 0x110000 up return false.
bool AppendUtf8(unsigned long cp, char* out, size_t size, size_t& at)
{
    char bytes[4];
    size_t n;
    if (cp < 0x80) {
        bytes[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else if (cp < 0x110000) {
        bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    } else {
        return false;
    }
    // One byte is always kept free for the terminating NUL. For example, with size 4 and at 2, a
    // two-byte character is refused because 2+2 >= 4.
    if (at + n >= size) return false;
    std::memcpy(out + at, bytes, n);
    at += n;
    return true;
}

bool MakeFolder(const char* path)
{
    struct stat st;
    // An existing path counts as success only when it is a directory; any other mkdir failure
    // fails.
    if (mkdir(path, 0755) == 0) return true;
    return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

CCrashFile* FileOf(HANDLE handle)
{
    for (CCrashFile& f : g_files) {
        // The handle is compared by address, so only in-use slot pointers map to a file; any other
        // HANDLE value gives nullptr.
        if (handle == static_cast<HANDLE>(&f) && f.used) return &f;
    }
    return nullptr;
}

} // namespace

bool CrashWideToUtf8(const wchar_t* text, char* out, size_t size)
{
    size_t at = 0;
    for (; *text; ++text) {
        if (!AppendUtf8(static_cast<unsigned long>(*text), out, size, at)) return false;
    }
    // This covers empty text with size 0, where nothing was appended and there is no room for the
    // NUL.
    if (at >= size) return false;
    out[at] = '\0';
    return true;
}

bool CrashLinuxPathOf(const wchar_t* path, char* out, size_t size)
{
    const int count = __atomic_load_n(&g_folderCount, __ATOMIC_ACQUIRE);
    for (int i = 0; i < count; ++i) {
        const CPreparedFolder& f = g_folders[i];
        size_t n = 0;
        while (n < f.windowsLength && path[n] && FoldCase(path[n]) == FoldCase(f.windows[n])) ++n;
        if (n != f.windowsLength || (path[n] != L'\0' && path[n] != L'\\' && path[n] != L'/')) continue;
        // linuxPath is copied without its NUL; the NUL is written after the remainder is appended.
        size_t at = std::strlen(f.linuxPath);
        if (at >= size) return false;
        std::memcpy(out, f.linuxPath, at);
        for (const wchar_t* p = path + n; *p; ++p) {
            const wchar_t c = *p == L'\\' ? L'/' : *p;
            if (!AppendUtf8(static_cast<unsigned long>(c), out, size, at)) return false;
        }
        out[at] = '\0';
        return true;
    }
    return false;
}

bool CrashDropExeSuffix(char* path)
{
    const size_t n = std::strlen(path);
    // ORing with 0x20 lowercases ASCII letters, so ".EXE" and ".exe" both match; "a.EXE" becomes
    // "a".
    if (n < 4 || path[n - 4] != '.') return false;
    const char* ext = path + n - 3;
    if ((ext[0] | 0x20) != 'e' || (ext[1] | 0x20) != 'x' || (ext[2] | 0x20) != 'e') return false;
    path[n - 4] = '\0';
    return true;
}

BOOL Win32PrepareCrashFolder(LPCWSTR folder)
{
    if (!folder) return FALSE;
    std::wstring windows = folder;
    while (windows.size() > 3 && (windows.back() == L'\\' || windows.back() == L'/')) windows.pop_back();
    std::string lp;
    if (!Win32PathToLinux(windows, lp)) return FALSE;
    while (lp.size() > 1 && lp.back() == '/') lp.pop_back();
    // The root becomes empty so that appending "/x" does not give "//x".
    if (lp == "/") lp.clear();
    std::lock_guard<std::mutex> lock(g_safePrepareLock);
    // The environment is read here because the crash path only reads this captured flag.
    g_debugToStderr = std::getenv("LAUNCHER_DEBUG_OUTPUT") != nullptr;
    // Both forms must leave room for their NUL in the fixed arrays.
    if (windows.size() >= kCrashPathMax || lp.size() >= kCrashPathMax) return FALSE;
    for (int i = 0; i < g_folderCount; ++i) {
        // The same folder again takes the Linux form it has now (a drive may have moved).
        if (g_folders[i].windows == windows) {
            std::memcpy(g_folders[i].linuxPath, lp.c_str(), lp.size() + 1);
            return TRUE;
        }
    }
    if (g_folderCount >= kMaxFolders) return FALSE;
    CPreparedFolder& f = g_folders[g_folderCount];
    std::memcpy(f.windows, windows.c_str(), (windows.size() + 1) * sizeof(wchar_t));
    f.windowsLength = windows.size();
    std::memcpy(f.linuxPath, lp.c_str(), lp.size() + 1);
    // The release store follows all field writes, so the acquire load in CrashLinuxPathOf never
    // sees a half-filled entry.
    __atomic_store_n(&g_folderCount, g_folderCount + 1, __ATOMIC_RELEASE);
    return TRUE;
}

BOOL CrashIsDebuggerPresent()
{
    // Only the first 4095 bytes are searched; if TracerPid lies beyond them, the result is FALSE.
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FALSE;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof(buffer) - 1);
    close(fd);
    if (n <= 0) return FALSE;
    buffer[n] = '\0';
    const char* at = std::strstr(buffer, "TracerPid:");
    if (!at) return FALSE;
    at += 10;
    while (*at == ' ' || *at == '\t') ++at;
    // Any nonzero pid starts with a digit 1 to 9; "0" means no tracer.
    return (*at >= '1' && *at <= '9') ? TRUE : FALSE;
}

BOOL CrashCreateDirectoryTree(LPCWSTR folder)
{
    char path[kCrashPathMax];
    if (!folder || !CrashLinuxPathOf(folder, path, sizeof(path))) return FALSE;
    // Each separator is cut in turn to create every ancestor in order. For example, "/a/b/c" makes
    // "/a" and "/a/b" here, then "/a/b/c" below. Starting at path+1 skips the leading slash.
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        const bool made = MakeFolder(path);
        *p = '/';
        if (!made) return FALSE;
    }
    return MakeFolder(path) ? TRUE : FALSE;
}

HANDLE CrashCreateFileW(LPCWSTR path, DWORD access, DWORD creation)
{
    char lp[kCrashPathMax];
    if (!path || !CrashLinuxPathOf(path, lp, sizeof(lp))) return INVALID_HANDLE_VALUE;
    int fd = -1;
    // Only these two access and creation combinations open anything; any other yields
    // INVALID_HANDLE_VALUE.
    if ((access & GENERIC_WRITE) && creation == CREATE_ALWAYS) {
        fd = open(lp, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else if (creation == OPEN_EXISTING) {
        fd = open(lp, O_RDONLY | O_CLOEXEC);
        // A failed name ending in ".exe" is retried without the suffix.
        if (fd < 0 && CrashDropExeSuffix(lp)) fd = open(lp, O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return INVALID_HANDLE_VALUE;
    for (CCrashFile& f : g_files) {
        // Claims the first free slot; the acquire pairs with the release clear in
        // CrashCloseHandle. When all slots are taken, the descriptor is closed.
        if (!__atomic_test_and_set(&f.used, __ATOMIC_ACQUIRE)) {
            f.fd = fd;
            return static_cast<HANDLE>(&f);
        }
    }
    close(fd);
    return INVALID_HANDLE_VALUE;
}

BOOL CrashWriteFile(HANDLE file, LPCVOID data, DWORD size)
{
    const int fd = Win32CrashFileDescriptor(file);
    if (fd < 0) return FALSE;
    const char* p = static_cast<const char*>(data);
    // Partial writes continue from where they stopped; EINTR retries, and a zero-byte write fails.
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return FALSE;
        p += n;
        size -= static_cast<DWORD>(n);
    }
    return TRUE;
}

BOOL CrashCloseHandle(HANDLE file)
{
    CCrashFile* f = FileOf(file);
    if (!f) return FALSE;
    close(f->fd);
    f->fd = -1;
    // The slot is released last, after fd is reset, so a new claimant finds it fully closed.
    __atomic_clear(&f->used, __ATOMIC_RELEASE);
    return TRUE;
}

int Win32CrashFileDescriptor(HANDLE file)
{
    CCrashFile* f = FileOf(file);
    return f ? f->fd : -1;
}

void CrashOutputDebugStringW(LPCWSTR text)
{
    char bytes[kCrashPathMax];
    // Text that does not fit the buffer is dropped entirely, not truncated.
    if (!g_debugToStderr || !text || !CrashWideToUtf8(text, bytes, sizeof(bytes))) return;
    ssize_t ignored = write(2, bytes, std::strlen(bytes));
    (void)ignored;
}
