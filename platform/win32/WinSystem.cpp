/*
 * Provides disk free space, version resources, debugger output and debugger detection on Linux,
 * each with a test override in process-wide state. Version data comes from a marker text embedded
 * in our programs: ScanVersionText finds it, FindVersionText keeps the answer for the running
 * program, ParseVersion packs it into two DWORDs, and GetFileVersionInfoW writes one
 * VS_FIXEDFILEINFO that VerQueryValueW hands back for the root query. Disk space comes from
 * statvfs, with available and free bytes replaced per drive letter when a test set an override.
 */
#include "WinSystem.h"
#include "WinCodePage.h"
#include "WinError.h"
#include "WinPath.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

extern "C" const char g_win32VersionResource[];

namespace {

// Signature that GetFileVersionInfoW writes into every block and VerQueryValueW checks to refuse
// other blocks.
const DWORD kVersionMagic = 0xFEEF04BD;
// Starts the embedded version text; the version follows it and ends at a \x02 byte.
const char kMarker[] = "\x01VS_VERSION_INFO:";

// Guards the sink both while it is installed and while it is called.
std::mutex g_debugMutex;
std::function<void(const std::string&)>& DebugSink()
{
    static auto* sink = new std::function<void(const std::string&)>;
    return *sink;
}
// -1 asks the system; 0 or a positive value is a test's forced answer.
std::atomic<int> g_debuggerOverride{-1};

std::mutex g_diskFreeMutex;
// One entry per drive letter A to Z; -1 means no override.
long long g_diskFreeOverride[26] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The drive index (0 for A) of a path that starts with a drive letter and ':', else -1.
int DriveIndex(const wchar_t* path)
{
    if (!path || !path[0] || path[1] != L':') return -1;
    wchar_t letter = path[0];
    if (letter >= L'a' && letter <= L'z') return letter - L'a';
    if (letter >= L'A' && letter <= L'Z') return letter - L'A';
    return -1;
}

// Paths without a drive letter and ':' as their first two characters never get an override.
long long DiskFreeOverride(const wchar_t* path)
{
    int drive = DriveIndex(path);
    if (drive < 0) return -1;
    std::lock_guard<std::mutex> lock(g_diskFreeMutex);
    return g_diskFreeOverride[drive];
}

// Finds the version text that our programs carry, reading the file in pieces into one
// buffer. The marker also stands alone in the file (this reader's own copy, wherever the
// linker put it): an occurrence that is not followed by a short dotted version and its end
// mark is passed over.
bool ScanVersionText(const std::string& path, std::string& version)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The marker without its terminating NUL.
    const size_t markerLen = sizeof(kMarker) - 1;
    const size_t maxVersion = 64;
    const size_t keep = markerLen + maxVersion; // what a piece hands on to the next
    const size_t piece = 1 << 20;
    // The carried tail plus a full piece, so a marker split across two reads is whole in the
    // buffer.
    std::vector<char> buf(keep + piece);
    size_t have = 0;
    while (in) {
        in.read(buf.data() + have, static_cast<std::streamsize>(piece));
        have += static_cast<size_t>(in.gcount());
        const char* end = buf.data() + have;
        // Each match moves one byte past its start, so later markers in the same buffer are still
        // tried.
        for (const char* at = buf.data();
             (at = static_cast<const char*>(memmem(at, static_cast<size_t>(end - at), kMarker, markerLen))) != nullptr;
             ++at) {
            const char* start = at + markerLen;
            const size_t room = static_cast<size_t>(end - start);
            const char* stop = static_cast<const char*>(std::memchr(start, '\x02', std::min(room, maxVersion)));
            if (stop == nullptr) {
                if (room < maxVersion) break; // its end may come with the next piece
                // At least 64 bytes without an end mark: not a version, so the next marker is
                // tried.
                continue;
            }
            const std::string text(start, stop);
            // Only digits and dots count, so this reader's own copy of the marker, followed by
            // other bytes, is passed over.
            if (!text.empty() && text.find_first_not_of("0123456789.") == std::string::npos) {
                version = text;
                return true;
            }
        }
        // Carries the last bytes into the next round. Example: a marker 20 bytes before the end
        // leaves room below 64, the inner loop stops, and the kept tail holds the marker so it is
        // found again with its end mark.
        const size_t tail = std::min(have, keep);
        std::memmove(buf.data(), end - tail, tail);
        have = tail;
    }
    return false;
}

// A program asks for its own version several times as it starts (the crash handler, the
// reports), and each scan reads megabytes. Its own file cannot change while it runs (a
// running program is not written in place; a replaced one is another file), so that one
// answer is kept; every other file is read each time.
bool FindVersionText(const std::string& path, std::string& version)
{
    static std::mutex lock;
    static std::string* own = nullptr;
    struct stat self {
    }, file{};
    // Same device and inode as /proc/self/exe means the path names the running program, whatever
    // name or link it was reached through.
    const bool isSelf = stat("/proc/self/exe", &self) == 0 && stat(path.c_str(), &file) == 0 &&
                        self.st_dev == file.st_dev && self.st_ino == file.st_ino;
    if (isSelf) {
        std::lock_guard<std::mutex> hold(lock);
        if (own != nullptr) {
            version = *own;
            return true;
        }
    }
    if (!ScanVersionText(path, version)) return false;
    if (isSelf) {
        std::lock_guard<std::mutex> hold(lock);
        // Two threads may scan at once; the first to finish stores its answer, and the copy is
        // never freed.
        if (own == nullptr) own = new std::string(version);
    }
    return true;
}

// Packs a.b.c.d as 16-bit halves: "2.5.13" gives ms 0x00020005 and ls 0x000D0000. Missing parts
// stay 0; text not starting with a number is refused.
bool ParseVersion(const std::string& text, DWORD& ms, DWORD& ls)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) < 1) return false;
    ms = (a << 16) | (b & 0xffff);
    ls = (c << 16) | (d & 0xffff);
    return true;
}

} // namespace

// The Linux path must exist for statvfs; each size is a block count times the fragment size.
BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER available, PULARGE_INTEGER total, PULARGE_INTEGER totalFree)
{
    std::string lp;
    if (!path || !Win32PathToLinux(path, lp)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct statvfs vfs;
    if (statvfs(lp.c_str(), &vfs) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (available) available->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * vfs.f_frsize;
    if (total) total->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize;
    if (totalFree) totalFree->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * vfs.f_frsize;
    // The override goes by the drive letter of the Windows path, not by the Linux volume, and
    // total stays as measured.
    long long forced = DiskFreeOverride(path);
    if (forced >= 0) {
        if (available) available->QuadPart = static_cast<ULONGLONG>(forced);
        if (totalFree) totalFree->QuadPart = static_cast<ULONGLONG>(forced);
    }
    return TRUE;
}

void Win32SetDiskFreeSpaceOverride(const std::wstring& drive, long long availableBytes)
{
    int index = DriveIndex(drive.c_str());
    if (index < 0) return;
    std::lock_guard<std::mutex> lock(g_diskFreeMutex);
    // Any negative value becomes -1, which DiskFreeOverride reads as no override.
    g_diskFreeOverride[index] = availableBytes < 0 ? -1 : availableBytes;
}

// Scans the file only to check that it has a parsable version; on success the size is that of the
// single VS_FIXEDFILEINFO that GetFileVersionInfoW writes.
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle)
{
    if (handle) *handle = 0;
    std::string lp, version;
    if (!path || !Win32PathToLinux(path, lp)) return 0;
    DWORD ms, ls;
    if (!FindVersionText(lp, version) || !ParseVersion(version, ms, ls)) {
        SetLastError(1813); // ERROR_RESOURCE_TYPE_NOT_FOUND
        return 0;
    }
    return sizeof(VS_FIXEDFILEINFO);
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD size, LPVOID data)
{
    std::string lp, version;
    DWORD ms = 0, ls = 0;
    if (!path || !data || size < sizeof(VS_FIXEDFILEINFO) || !Win32PathToLinux(path, lp) ||
        !FindVersionText(lp, version) || !ParseVersion(version, ms, ls)) {
        SetLastError(1813);
        return FALSE;
    }
    // File and product versions get the same numbers; flags, subtype and dates stay 0.
    VS_FIXEDFILEINFO info = {};
    info.dwSignature = kVersionMagic;
    info.dwStrucVersion = 0x00010000;
    info.dwFileVersionMS = info.dwProductVersionMS = ms;
    info.dwFileVersionLS = info.dwProductVersionLS = ls;
    info.dwFileOS = 0x00040004; // VOS_NT_WINDOWS32
    info.dwFileType = 1;        // VFT_APP
    std::memcpy(data, &info, sizeof(info));
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length)
{
    // Only the root query, a single backslash, is answered; the pointer handed back is the block
    // itself, which holds nothing but the fixed info.
    if (!block || !subBlock || !buffer || std::wcscmp(subBlock, L"\\") != 0) return FALSE;
    auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
    if (info->dwSignature != kVersionMagic) return FALSE;
    *buffer = const_cast<LPVOID>(block);
    if (length) *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

void Win32SetDebugOutputSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> lock(g_debugMutex);
    DebugSink() = std::move(sink);
}

// The sink runs with g_debugMutex held, so it must not call OutputDebugStringA or
// OutputDebugStringW itself.
void OutputDebugStringA(LPCSTR text)
{
    if (!text) return;
    std::lock_guard<std::mutex> lock(g_debugMutex);
    if (DebugSink())
        DebugSink()(text);
    else if (std::getenv("LAUNCHER_DEBUG_OUTPUT"))
        std::fputs(text, stderr);
}

void OutputDebugStringW(LPCWSTR text)
{
    if (!text) return;
    // Length -1 makes the count include the terminator, so bytes ends in a NUL that c_str() stops
    // at.
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return;
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &bytes[0], n, nullptr, nullptr);
    OutputDebugStringA(bytes.c_str());
}

void Win32SetDebuggerPresentOverride(int present)
{
    g_debuggerOverride = present;
}

BOOL IsDebuggerPresent()
{
    // Any value from 0 up is a forced answer; only a negative value reads /proc.
    int forced = g_debuggerOverride.load();
    if (forced >= 0) return forced ? TRUE : FALSE;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number after the label is the tracer's process id, 0 when none is attached; a
        // missing line or unreadable file gives FALSE.
        if (line.compare(0, 10, "TracerPid:") == 0) return std::atol(line.c_str() + 10) != 0 ? TRUE : FALSE;
    }
    return FALSE;
}
