/*
 * Parses /proc/self/maps into static tables without allocating. DumpReadMaps reads the file in
 * chunks, splits it into lines and hands each to ParseLine, which fills a CDumpMapping and copies
 * its path into a shared pool. A mapping refers to its path by pool offset, 0 meaning none, and
 * CDumpMaps::Path turns that offset back into text. Each DumpReadMaps call resets the table and
 * pool, so the mappings and paths of an earlier call are overwritten.
 */
#include "WinMiniDumpWriter.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Lines past kMaxMappings are dropped, and a path that no longer fits in the 1 MiB pool leaves its
// mapping without a path.
const size_t kMaxMappings = 16384;
const size_t kPathPool = 1 << 20;
CDumpMapping g_mappings[kMaxMappings];
char g_paths[kPathPool];
size_t g_pathUsed = 0;

// Reads lowercase hex digits and leaves p at the first other character: "7f3a-" gives 0x7f3a and
// stops at '-'. False when there is no digit.
bool ParseHex(const char*& p, uint64_t& value)
{
    value = 0;
    const char* start = p;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<uint64_t>(c - 'a' + 10);
        else
            break;
    }
    return p != start;
}

void SkipBlanks(const char*& p)
{
    while (*p == ' ' || *p == '\t') ++p;
}

void SkipWord(const char*& p)
{
    while (*p && *p != ' ' && *p != '\t') ++p;
}

// "start-end perms offset dev inode   path"
void ParseLine(const char* line, CDumpMaps& maps)
{
    // Once the table is full, every later line is ignored.
    if (maps.count >= kMaxMappings) return;
    CDumpMapping m = {};
    const char* p = line;
    // A line that does not begin with start-end, an empty one included, is skipped entirely.
    if (!ParseHex(p, m.start) || *p++ != '-' || !ParseHex(p, m.end)) return;
    SkipBlanks(p);
    m.readable = p[0] == 'r';
    // Each test checks that the earlier characters are nonzero, so a short field never reads past
    // the terminator.
    m.writable = p[0] && p[1] == 'w';
    m.executable = p[0] && p[1] && p[2] == 'x';
    SkipWord(p);
    SkipBlanks(p);
    if (!ParseHex(p, m.offset)) return;
    SkipBlanks(p);
    SkipWord(p); // device
    SkipBlanks(p);
    while (*p >= '0' && *p <= '9') m.inode = m.inode * 10 + static_cast<uint64_t>(*p++ - '0');
    SkipBlanks(p);
    // The rest of the line is the path, spaces within it included.
    const size_t length = std::strlen(p);
    if (length > 0 && g_pathUsed + length + 1 < kPathPool) {
        if (g_pathUsed == 0) g_pathUsed = 1; // 0 means "no path"
        std::memcpy(g_paths + g_pathUsed, p, length + 1);
        m.pathAt = static_cast<uint32_t>(g_pathUsed);
        g_pathUsed += length + 1;
    }
    g_mappings[maps.count++] = m;
}

} // namespace

const char* CDumpMaps::Path(const CDumpMapping& m) const
{
    return m.pathAt ? g_paths + m.pathAt : "";
}

const CDumpMapping* CDumpMaps::Find(uint64_t address) const
{
    for (size_t i = 0; i < count; ++i) {
        // Linear search in file order; end is exclusive, so an address equal to end belongs to the
        // next mapping.
        if (address >= mappings[i].start && address < mappings[i].end) return &mappings[i];
    }
    return nullptr;
}

bool DumpReadMaps(CDumpMaps& maps)
{
    maps.mappings = g_mappings;
    maps.count = 0;
    // Resetting the pool here invalidates the paths of any earlier read.
    g_pathUsed = 0;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[4096];
    char line[8192];
    size_t used = 0;
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                line[used] = '\0';
                ParseLine(line, maps);
                used = 0;
            } else if (used + 1 < sizeof(line)) {
                line[used++] = chunk[i];
            }
        }
    }
    // A last line without a newline is still parsed.
    if (used > 0) {
        line[used] = '\0';
        ParseLine(line, maps);
    }
    close(fd);
    // An empty or unreadable file counts as failure.
    return maps.count > 0;
}
