/*
 * Writes the dump file as a run of 8-byte-aligned blocks and keeps the table of memory ranges for
 * the memory list. Put does all writing: other methods set m_pos and call it, and once a write
 * fails or would pass 4 GiB, m_failed stops all later output. A block is Begin, then its pieces
 * through Continue, then End, which gives its size and offset. Stack and data copies record their
 * locations with DumpAddRange, and DumpWriteMemoryList later writes that table out.
 */
#include "WinMiniDumpWriter.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Fixed capacity of the memory list; DumpAddRange refuses ranges past it.
const size_t kMaxRanges = 4096;
CDumpRange g_ranges[kMaxRanges];
size_t g_rangeCount = 0;

// Zero bytes for alignment padding and for memory that cannot be read; AppendMemory writes at most
// its 4096 bytes at once.
const char kZeros[4096] = {0};

} // namespace

void CDumpFile::Put(const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    // pwrite at the tracked offset leaves the descriptor's own position alone, so WriteAt can move
    // back to the header and then return to the end.
    while (size > 0 && !m_failed) {
        ssize_t n = pwrite(m_fd, p, size, m_pos);
        if (n < 0 && errno == EINTR) continue;
        // Offsets in a minidump are 32-bit RVAs, so a write that would end past 0xFFFFFFFF marks
        // the file failed; a zero-byte write fails too, which ends the loop.
        if (n <= 0 || m_pos + static_cast<uint64_t>(n) > 0xFFFFFFFFull) {
            m_failed = true;
            return;
        }
        p += n;
        size -= static_cast<size_t>(n);
        m_pos += static_cast<uint32_t>(n);
    }
}

// Pads to the next 8-byte boundary, e.g. from 13 to 16 with three zero bytes, and marks the start
// that End measures from.
void CDumpFile::Begin()
{
    while (m_pos % 8 != 0) Put(kZeros, 1);
    m_blockStart = m_pos;
}

void CDumpFile::Continue(const void* data, size_t size)
{
    Put(data, size);
}

CDumpLocation CDumpFile::End()
{
    // The size covers everything written since Begin: Begin at 16, then pieces of 4 and 12 bytes,
    // gives size 16 at rva 16.
    return CDumpLocation{m_pos - m_blockStart, m_blockStart};
}

CDumpLocation CDumpFile::Append(const void* data, size_t size)
{
    Begin();
    Put(data, size);
    return End();
}

CDumpLocation CDumpFile::AppendMemory(uint64_t address, size_t size)
{
    Begin();
    char buffer[4096];
    while (size > 0 && !m_failed) {
        const size_t n = size < sizeof(buffer) ? size : sizeof(buffer);
        // A chunk that cannot be read whole is written as zeros, so later chunks keep their
        // offsets and the block keeps the requested size.
        if (DumpReadMemory(address, buffer, n))
            Put(buffer, n);
        else
            Put(kZeros, n);
        address += n;
        size -= n;
    }
    return End();
}

CDumpLocation CDumpFile::AppendString(const char* utf8)
{
    // UTF-16 of the UTF-8 text, piece by piece; the length counts bytes without the NUL.
    uint16_t units[512];
    size_t count = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    // Stops two units short of the buffer, so a surrogate pair and the terminating zero still fit.
    while (*p && count + 2 < sizeof(units) / sizeof(units[0])) {
        uint32_t cp = *p++;
        // The lead byte's high bits give the number of continuation bytes (0xE2 gives 2) and the
        // mask keeps its payload; continuation bytes are taken only while they have the form
        // 10xxxxxx, so a cut-off sequence ends early.
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        cp &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*p++ & 0x3F);
        // Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units[count++] = static_cast<uint16_t>(0xD800 | (cp >> 10));
            units[count++] = static_cast<uint16_t>(0xDC00 | (cp & 0x3FF));
        } else {
            units[count++] = static_cast<uint16_t>(cp);
        }
    }
    const uint32_t bytes = static_cast<uint32_t>(count * 2);
    units[count] = 0;
    Begin();
    Put(&bytes, sizeof(bytes));
    // The 2 extra bytes put the zero unit after the text.
    Put(units, bytes + 2);
    return End();
}

void CDumpFile::WriteAt(uint32_t rva, const void* data, size_t size)
{
    // Keeps the append position, so a patch of the header or directory does not make later blocks
    // overwrite data; a patch that runs past the old end leaves the position at the patch's end.
    const uint32_t keep = m_pos;
    m_pos = rva;
    Put(data, size);
    if (m_pos < keep) m_pos = keep;
}

bool DumpReadMemory(uint64_t address, void* out, size_t size)
{
    // process_vm_readv reports an unreadable page instead of faulting on it.
    iovec local = {out, size};
    iovec remote = {reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
    const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    // A partial read counts as failure, so a range that is only partly readable is treated as
    // unreadable.
    return n == static_cast<ssize_t>(size);
}

bool DumpAddRange(uint64_t start, CDumpLocation location)
{
    // Empty locations are refused, so a copy that wrote nothing never enters the memory list.
    if (g_rangeCount >= kMaxRanges || location.size == 0) return false;
    g_ranges[g_rangeCount++] = CDumpRange{start, location};
    return true;
}

void DumpClearRanges()
{
    // Only the count is reset; the table is reused in place.
    g_rangeCount = 0;
}
size_t DumpRangeCount()
{
    return g_rangeCount;
}
const CDumpRange* DumpRanges()
{
    return g_ranges;
}

CDumpLocation DumpWriteMemoryList(CDumpFile& file)
{
    file.Begin();
    // The count, then one 16-byte descriptor per recorded range in the order they were added.
    const uint32_t count = static_cast<uint32_t>(g_rangeCount);
    file.Continue(&count, sizeof(count));
    for (size_t i = 0; i < g_rangeCount; ++i) {
        // MINIDUMP_MEMORY_DESCRIPTOR: start, then the data's size and place.
        file.Continue(&g_ranges[i].start, sizeof(uint64_t));
        file.Continue(&g_ranges[i].location.size, sizeof(uint32_t));
        file.Continue(&g_ranges[i].location.rva, sizeof(uint32_t));
    }
    return file.End();
}

CDumpLocation DumpWriteProcFile(CDumpFile& file, const char* path)
{
    file.Begin();
    // A file that cannot be opened still gives an empty block at the aligned position.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file.End();
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Read until end of file instead of by a known size, since proc files may report their
        // size as zero.
        file.Continue(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return file.End();
}
