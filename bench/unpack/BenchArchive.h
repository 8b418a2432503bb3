#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The folder that keeps the benchmark's archive between runs, outside the
// repository: $LAUNCHER_BENCH_CACHE, else $XDG_CACHE_HOME or ~/.cache, each
// followed by "launcher-bench/unpack".
std::string BenchCacheFolder();

// The path of the benchmark archive in cache, made once with 7zz from about
// 1 GiB of mixed compressible and random data; empty when it cannot be made.
std::string EnsureBenchArchive(const std::string& cache);

// Runs a program without a shell; its exit status.
int RunQuietly(const std::vector<std::string>& args);

// Removes a folder tree; true when nothing is left.
bool RemoveTree(const std::string& path);

// Number of files and their total size below a folder.
struct CTreeSummary {
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t checksum = 0;
};
CTreeSummary SummarizeTree(const std::string& root);
