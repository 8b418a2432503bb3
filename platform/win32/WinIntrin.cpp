/*
 * Runs the processor's CPUID instruction, or a function installed in its place. __cpuidex copies
 * the installed function under g_intrinLock and calls it after the lock is released. A source that
 * calls Win32SetCpuidSource itself therefore does not block.
 */
#include "WinIntrin.h"
#include <mutex>

namespace {

std::mutex g_intrinLock;
std::function<void(int[4], int, int)>& Source()
{
    // The function object is never freed, so calls made during static destruction still find it.
    static auto* source = new std::function<void(int[4], int, int)>;
    return *source;
}

void Processor(int info[4], int leaf, int subleaf)
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The leaf goes in EAX and the sub-leaf in ECX; the four output registers are read back as
    // written.
    __asm__ __volatile__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(subleaf));
    info[0] = static_cast<int>(a);
    info[1] = static_cast<int>(b);
    info[2] = static_cast<int>(c);
    info[3] = static_cast<int>(d);
#else
    (void)leaf;
    (void)subleaf;
    info[0] = info[1] = info[2] = info[3] = 0;
#endif
}

} // namespace

void __cpuidex(int info[4], int leaf, int subleaf)
{
    std::function<void(int[4], int, int)> source;
    {
        std::lock_guard<std::mutex> lock(g_intrinLock);
        source = Source();
    }
    if (source)
        source(info, leaf, subleaf);
    else
        Processor(info, leaf, subleaf);
}

void Win32SetCpuidSource(std::function<void(int info[4], int leaf, int subleaf)> source)
{
    std::lock_guard<std::mutex> lock(g_intrinLock);
    Source() = std::move(source);
}
