/*
 * Helpers shared by the benchmarks: wall time from a steady clock, processor seconds from
 * getrusage, and a writer of reproducible pseudo-random test files.
 */
#include "BenchFiles.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool MakeFile(const std::string& path, size_t mib)
{
    std::mt19937_64 random(1);
    std::vector<uint64_t> block(1 << 17); // 1 MiB
    for (auto& v : block) v = random();
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < mib && out; ++i) {
        // The seed 1 repeats the same 1 MiB block on every run, and 1 << 17 eight-byte words make
        // exactly the 1 << 20 bytes written; stamping the first word with the MiB index keeps
        // every MiB different.
        block[0] = i; // every MiB differs
        out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
    return static_cast<bool>(out);
}
