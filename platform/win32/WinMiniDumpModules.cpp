#include "WinMiniDumpWriter.h"
#include <cstring>
#include <elf.h>

namespace {

const size_t kMaxModules = 2048;
const uint32_t kElfBuildIdSignature = 0x4270454c; // "BpEL": a CodeView record holding an ELF build id
const uint64_t kMaxDataSegment = 4u << 20;
const uint64_t kMaxDataTotal = 32u << 20;
const int kMaxProgramHeaders = 64;
const uint64_t kPageMask = 0xfff;

struct CModule {
    uint64_t base;
    uint64_t end;
    size_t first; // index of its first mapping
    CDumpLocation name;
    CDumpLocation cv;
};
CModule g_modules[kMaxModules];

bool IsElfAt(uint64_t address)
{
    unsigned char magic[4];
    return DumpReadMemory(address, magic, 4) && std::memcmp(magic, ELFMAG, SELFMAG) == 0;
}

// The program headers of the ELF image loaded at base, and the load bias that turns
// their addresses into this process's. Gives the number of headers, 0 when unreadable.
int ReadProgramHeaders(uint64_t base, Elf64_Phdr (&ph)[kMaxProgramHeaders], uint64_t& bias)
{
    Elf64_Ehdr eh;
    if (!DumpReadMemory(base, &eh, sizeof(eh)) || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 || eh.e_phnum > kMaxProgramHeaders)
        return 0;
    if (!DumpReadMemory(base + eh.e_phoff, ph, eh.e_phnum * sizeof(Elf64_Phdr))) return 0;
    uint64_t firstLoad = UINT64_MAX;
    for (int i = 0; i < eh.e_phnum; ++i) {
        if (ph[i].p_type == PT_LOAD && ph[i].p_vaddr < firstLoad) firstLoad = ph[i].p_vaddr;
    }
    if (firstLoad == UINT64_MAX) return 0;
    bias = base - (firstLoad & ~kPageMask);
    return eh.e_phnum;
}

// The GNU build id of the ELF image loaded at base, read from its notes in memory.
size_t ReadBuildId(uint64_t base, unsigned char* out, size_t size)
{
    Elf64_Phdr ph[kMaxProgramHeaders];
    uint64_t bias = 0;
    const int count = ReadProgramHeaders(base, ph, bias);
    for (int i = 0; i < count; ++i) {
        if (ph[i].p_type != PT_NOTE) continue;
        unsigned char notes[2048];
        const size_t length = ph[i].p_memsz < sizeof(notes) ? ph[i].p_memsz : sizeof(notes);
        if (!DumpReadMemory(bias + ph[i].p_vaddr, notes, length)) continue;
        size_t at = 0;
        while (at + sizeof(Elf64_Nhdr) <= length) {
            Elf64_Nhdr nh;
            std::memcpy(&nh, notes + at, sizeof(nh));
            const size_t nameAt = at + sizeof(nh);
            const size_t descAt = nameAt + ((nh.n_namesz + 3) & ~3u);
            const size_t next = descAt + ((nh.n_descsz + 3) & ~3u);
            if (next > length) break;
            if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 && std::memcmp(notes + nameAt, "GNU", 4) == 0) {
                const size_t n = nh.n_descsz < size ? nh.n_descsz : size;
                std::memcpy(out, notes + descAt, n);
                return n;
            }
            at = next;
        }
    }
    return 0;
}

// The end of the ELF image loaded at base: its highest loadable segment, page-rounded,
// with the zero-filled part past the file. 0 when the headers cannot be read.
uint64_t ImageEnd(uint64_t base)
{
    Elf64_Phdr ph[kMaxProgramHeaders];
    uint64_t bias = 0;
    const int count = ReadProgramHeaders(base, ph, bias);
    uint64_t end = 0;
    for (int i = 0; i < count; ++i) {
        if (ph[i].p_type == PT_LOAD && ph[i].p_vaddr + ph[i].p_memsz > end) end = ph[i].p_vaddr + ph[i].p_memsz;
    }
    return end ? bias + ((end + kPageMask) & ~kPageMask) : 0;
}

bool IsAnonymous(const CDumpMaps& maps, const CDumpMapping& m)
{
    return m.inode == 0 && maps.Path(m)[0] == '\0';
}

// The modules: every readable ELF file mapped from its offset 0. A module reaches over
// the following mappings of the same file, and over the whole image its headers give:
// the loader leaves anonymous pages in it (the read-only part of the relocated data,
// the zero-filled data past the file).
size_t FindModules(const CDumpMaps& maps)
{
    size_t count = 0;
    for (size_t i = 0; i < maps.count && count < kMaxModules; ++i) {
        const CDumpMapping& m = maps.mappings[i];
        if (m.offset != 0 || m.inode == 0 || !m.readable || maps.Path(m)[0] != '/' || !IsElfAt(m.start)) continue;
        CModule& module = g_modules[count];
        module.base = m.start;
        module.end = m.end;
        module.first = i;
        const uint64_t imageEnd = ImageEnd(m.start);
        for (size_t j = i + 1; j < maps.count; ++j) {
            const CDumpMapping& next = maps.mappings[j];
            const bool sameFile = next.inode == m.inode && std::strcmp(maps.Path(next), maps.Path(m)) == 0;
            const bool insideImage = next.end <= imageEnd && (sameFile || IsAnonymous(maps, next));
            if (!sameFile && !insideImage) break;
            module.end = next.end;
        }
        ++count;
    }
    return count;
}

} // namespace

CDumpLocation DumpWriteModuleList(CDumpFile& file, const CDumpMaps& maps)
{
    const size_t count = FindModules(maps);
    for (size_t i = 0; i < count; ++i) {
        CModule& module = g_modules[i];
        module.name = file.AppendString(maps.Path(maps.mappings[module.first]));
        unsigned char record[4 + 64];
        std::memcpy(record, &kElfBuildIdSignature, 4);
        const size_t idLength = ReadBuildId(module.base, record + 4, 64);
        module.cv = idLength ? file.Append(record, 4 + idLength) : CDumpLocation{0, 0};
    }
    file.Begin();
    const uint32_t n = static_cast<uint32_t>(count);
    file.Continue(&n, sizeof(n));
    for (size_t i = 0; i < count; ++i) {
        // MINIDUMP_MODULE, 108 bytes packed: base, size, checksum, time stamp, name,
        // the fixed version information (52 bytes), CodeView and misc records, two reserved.
        unsigned char entry[108] = {};
        const CModule& module = g_modules[i];
        const uint32_t size = static_cast<uint32_t>(module.end - module.base);
        std::memcpy(entry + 0, &module.base, 8);
        std::memcpy(entry + 8, &size, 4);
        std::memcpy(entry + 20, &module.name.rva, 4);
        std::memcpy(entry + 76, &module.cv.size, 4);
        std::memcpy(entry + 80, &module.cv.rva, 4);
        file.Continue(entry, sizeof(entry));
    }
    return file.End();
}

CDumpLocation DumpWriteDataSegments(CDumpFile& file, const CDumpMaps& maps)
{
    const size_t count = FindModules(maps);
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const CModule& module = g_modules[i];
        for (size_t j = module.first; j < maps.count && maps.mappings[j].end <= module.end; ++j) {
            const CDumpMapping& m = maps.mappings[j];
            if (!m.readable || !m.writable) continue;
            uint64_t length = m.end - m.start;
            if (length > kMaxDataSegment) length = kMaxDataSegment;
            if (total + length > kMaxDataTotal) return CDumpLocation{0, 0};
            total += length;
            DumpAddRange(m.start, file.AppendMemory(m.start, static_cast<size_t>(length)));
        }
    }
    return CDumpLocation{0, 0};
}
