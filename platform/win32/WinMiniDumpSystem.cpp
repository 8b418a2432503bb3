/*
 * Builds the system-information and misc-information streams. DumpWriteSystemInfo first appends a
 * string describing the kernel, then the fixed system-info record, which refers to that string by
 * RVA. The record holds the context architecture, on x86 the CPU vendor, family, model and feature
 * bits from cpuid, the number of processors this thread may run on, and the kernel version read
 * from its release text. DumpWriteMiscInfo records only the process id.
 */
#include "WinMiniDumpWriter.h"
#include "WinCrashContext.h"
#include <cstring>
#include <sched.h>
#include <sys/utsname.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

const uint32_t kPlatformLinux = 0x8201;

uint32_t ReadNumber(const char*& p)
{
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    return value;
}

// Copies as much as fits and always writes the terminator, so text that does not fit is cut.
void Append(char* out, size_t size, size_t& at, const char* text)
{
    while (*text && at + 1 < size) out[at++] = *text++;
    out[at] = '\0';
}

} // namespace

CDumpLocation DumpWriteSystemInfo(CDumpFile& file)
{
    struct utsname names;
    // Zeroed first so that if uname fails every field reads as empty and the version numbers as 0.
    std::memset(&names, 0, sizeof(names));
    uname(&names);
    // The service-pack text of Windows dumps carries the kernel's description here.
    char description[sizeof(names.release) + sizeof(names.version) + sizeof(names.machine) + 16];
    size_t at = 0;
    Append(description, sizeof(description), at, "Linux ");
    Append(description, sizeof(description), at, names.release);
    Append(description, sizeof(description), at, " ");
    Append(description, sizeof(description), at, names.version);
    Append(description, sizeof(description), at, " ");
    Append(description, sizeof(description), at, names.machine);
    const CDumpLocation csd = file.AppendString(description);

    // MINIDUMP_SYSTEM_INFO, 56 bytes.
    unsigned char info[56] = {};
    const uint16_t architecture = Win32ContextArchitecture();
    uint16_t level = 0, revision = 0;
    uint32_t cpu[6] = {0, 0, 0, 0, 0, 0};
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 0 gives the vendor text, leaf 1 the signature and feature bits, leaf 0x80000001 the
    // extended features in ecx.
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        cpu[0] = b; // the vendor text, as ebx, edx, ecx
        cpu[1] = d;
        cpu[2] = c;
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        cpu[3] = a;
        cpu[4] = d;
        // The extended family is added only for family 15, the extended model only for families 6
        // and 15 or above: signature 0x000906EA gives family 6, model 0x9E, stepping 0xA, so level
        // 6 and revision 0x9E0A.
        uint32_t family = (a >> 8) & 0xf, model = (a >> 4) & 0xf;
        if (family == 0xf) family += (a >> 20) & 0xff;
        if (family == 0x6 || family >= 0xf) model |= ((a >> 16) & 0xf) << 4;
        level = static_cast<uint16_t>(family);
        revision = static_cast<uint16_t>((model << 8) | (a & 0xf));
    }
    if (__get_cpuid(0x80000001, &a, &b, &c, &d)) cpu[5] = c;
#endif
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the CPUs in this thread's affinity mask, or 1 when the query fails.
    const uint8_t processors = static_cast<uint8_t>(sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1);
    // Splits the release text into numbers: "5.15.0-91" gives 5, 15 and 0, stopping at '-'.
    const char* release = names.release;
    const uint32_t major = ReadNumber(release);
    if (*release == '.') ++release;
    const uint32_t minor = ReadNumber(release);
    if (*release == '.') ++release;
    const uint32_t build = ReadNumber(release);
    std::memcpy(info + 0, &architecture, 2);
    std::memcpy(info + 2, &level, 2);
    std::memcpy(info + 4, &revision, 2);
    info[6] = processors;
    info[7] = 1; // a workstation
    std::memcpy(info + 8, &major, 4);
    std::memcpy(info + 12, &minor, 4);
    std::memcpy(info + 16, &build, 4);
    std::memcpy(info + 20, &kPlatformLinux, 4);
    std::memcpy(info + 24, &csd.rva, 4);
    // The six words fill the CPU field: the vendor in three, then leaf 1's eax and edx, then the
    // extended features; on other architectures they stay zero.
    std::memcpy(info + 32, cpu, sizeof(cpu));
    return file.Append(info, sizeof(info));
}

CDumpLocation DumpWriteMiscInfo(CDumpFile& file, uint32_t processId)
{
    // MINIDUMP_MISC_INFO: its size, the flags of the valid fields (the process id), the id, three times.
    uint32_t info[6] = {24, 1, processId, 0, 0, 0};
    return file.Append(info, sizeof(info));
}
