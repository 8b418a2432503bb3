#pragma once
#include "WinCrash.h"
#include <cstddef>
#include <cstdint>

// The minidump writer's pieces. Everything here is signal-safe: fixed tables, raw
// system calls, no allocation and no lock, so one dump can be written at a time.

struct CDumpLocation {
    uint32_t size;
    uint32_t rva;
};

// Appends blocks to the dump file, each at an 8-byte boundary; failures stick.
class CDumpFile {
public:
    explicit CDumpFile(int fd) : m_fd(fd) {}
    // Writes bytes at the end and returns where they went.
    CDumpLocation Append(const void* data, size_t size);
    // Copies size bytes of this process's memory from address; unreadable parts read as zeros.
    CDumpLocation AppendMemory(uint64_t address, size_t size);
    // Starts a block whose pieces follow with Continue; End gives its location.
    void Begin();
    void Continue(const void* data, size_t size);
    CDumpLocation End();
    // A MINIDUMP_STRING of UTF-8 text, or of a wide text.
    CDumpLocation AppendString(const char* utf8);
    // Writes at a fixed place (the header and the directory).
    void WriteAt(uint32_t rva, const void* data, size_t size);
    void Reserve(uint32_t size) { m_pos = size; }
    bool Failed() const { return m_failed; }

private:
    void Put(const void* data, size_t size);
    int m_fd;
    uint32_t m_pos = 0;
    uint32_t m_blockStart = 0;
    bool m_failed = false;
};

// One line of /proc/self/maps.
struct CDumpMapping {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    uint64_t inode;
    bool readable;
    bool writable;
    bool executable;
    uint32_t pathAt; // into the path pool, 0 for none
};

// The process's mappings, read once per dump.
struct CDumpMaps {
    CDumpMapping* mappings;
    size_t count;
    const char* Path(const CDumpMapping& m) const;
    // The mapping that holds address, or null.
    const CDumpMapping* Find(uint64_t address) const;
};
bool DumpReadMaps(CDumpMaps& maps);

// Reads this process's memory without faulting; false when any of it is unreadable.
bool DumpReadMemory(uint64_t address, void* out, size_t size);

// A memory range recorded for the memory list.
struct CDumpRange {
    uint64_t start;
    CDumpLocation location;
};
// Records a range for the memory list; false when the table is full.
bool DumpAddRange(uint64_t start, CDumpLocation location);
void DumpClearRanges();
size_t DumpRangeCount();
const CDumpRange* DumpRanges();

// The streams of the dump; each appends its data and returns where it lies.
CDumpLocation DumpWriteSystemInfo(CDumpFile& file);
CDumpLocation DumpWriteMiscInfo(CDumpFile& file, uint32_t processId);
CDumpLocation DumpWriteModuleList(CDumpFile& file, const CDumpMaps& maps);
CDumpLocation DumpWriteDataSegments(CDumpFile& file, const CDumpMaps& maps);
// Threads: the faulting one takes faultContext (may be null), and its context's
// location goes to *faultContextAt for the exception stream.
CDumpLocation DumpWriteThreadList(CDumpFile& file, const CDumpMaps& maps, uint32_t faultThread,
                                  const CONTEXT* faultContext, CDumpLocation* faultContextAt);
CDumpLocation DumpWriteMemoryList(CDumpFile& file);
// Copies a /proc file into one block.
CDumpLocation DumpWriteProcFile(CDumpFile& file, const char* path);
