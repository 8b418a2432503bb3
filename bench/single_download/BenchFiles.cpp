/*
 * Helpers shared by the download benchmarks: a steady-clock timer, CPU time read from getrusage, a
 * generator of large test files, and a timed curl download. The curl download's CPU cost is the
 * change in children's usage measured around the run.
 */
#include "BenchFiles.h"
#include "BenchNginx.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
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
    // User and system time are summed. The microsecond parts are added before dividing, so a carry
    // past one second is kept: 0.6 s plus 0.7 s gives 1.3 s.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool MakeFile(const std::string& path, size_t mib)
{
    // The fixed seed 1 makes every generated file of a given size identical from run to run.
    std::mt19937_64 random(1);
    std::vector<uint64_t> block(1 << 17); // 1 MiB
    for (auto& v : block) v = random();
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < mib && out; ++i) {
        // Writing the MiB index into the first word makes each block distinct, so a download that
        // repeats or reorders whole MiB no longer matches the source.
        block[0] = i; // every MiB differs
        out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
    return static_cast<bool>(out);
}

double CurlDownload(const std::string& url, const std::string& out, const std::string& caFile, double* cpu)
{
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    const double start = Now();
    const int rc = RunProgram({"curl", "-s", "-o", out, "--cacert", caFile, url});
    const double seconds = Now() - start;
    *cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    if (rc != 0) {
        std::fprintf(stderr, "curl failed: exit %d\n", rc);
        return -1;
    }
    return seconds;
}
