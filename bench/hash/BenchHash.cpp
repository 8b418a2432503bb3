// Hashes one large file with CMD5::UpdateFile and with the md5sum program in the same
// run, checks that both give the same digest, and prints the best times and their ratio
// (md5sum time / CMD5 time; 1.0 means as fast as md5sum, above 1.0 faster), and the
// ratio of their processor times, which a busy machine disturbs less.
// Options: --size-mib N (default 1024), --rounds N (default 3). Measure in a build
// without sanitizers: LAUNCHER_SANITIZE=OFF BUILD_DIR=build-release scripts/build.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "BenchProcess.h"
#include "CMD5.h"

namespace fs = std::filesystem;

namespace {

double g_cpu = 0; // processor seconds of the last hash

// Seconds for CMD5 over the file; its digest in digest.
double OurHash(const std::string& path, std::string& digest)
{
    CMD5 md5;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    const double start = Now();
    std::ifstream stream(path, std::ios::binary);
    md5.UpdateFile(stream);
    digest = md5.HexDigest();
    const double seconds = Now() - start;
    g_cpu = CpuSeconds(RUSAGE_SELF) - cpu;
    return seconds;
}

// Seconds for `md5sum path`, its digest in digest; negative when it failed.
double Md5sumHash(const std::string& path, std::string& digest)
{
    std::string output;
    CBenchRun how;
    how.output = &output;
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    const double start = Now();
    const int status = RunProgram({"md5sum", path}, how);
    const double seconds = Now() - start;
    g_cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
    if (status != 0) return -1;
    digest = output.substr(0, output.find(' '));
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    size_t sizeMiB = 1024;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size-mib") && i + 1 < argc)
            sizeMiB = std::strtoul(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
    }
    std::string work = (fs::temp_directory_path() / "bench-hash-XXXXXX").string();
    if (!mkdtemp(&work[0])) return 2;
    const std::string file = work + "/big.bin";
    int result = 1;
    std::printf("hash: %zu MiB file, best of %d rounds\n", sizeMiB, rounds);
    if (!MakeFile(file, sizeMiB)) {
        std::fprintf(stderr, "cannot write the file %s\n", file.c_str());
        fs::remove_all(work);
        return 2;
    }
    double ours = 1e300, theirs = 1e300, ourCpu = 1e300, theirCpu = 1e300;
    bool allOk = true;
    std::string warm;
    OurHash(file, warm); // both start from a file in the page cache
    for (int r = 0; r < rounds && allOk; ++r) {
        // Alternate the order so that neither always runs second.
        std::string a, b;
        double ourSeconds, theirSeconds, ourCpuSeconds, theirCpuSeconds;
        if (r % 2 == 0) {
            ourSeconds = OurHash(file, a);
            ourCpuSeconds = g_cpu;
            theirSeconds = Md5sumHash(file, b);
            theirCpuSeconds = g_cpu;
        } else {
            theirSeconds = Md5sumHash(file, b);
            theirCpuSeconds = g_cpu;
            ourSeconds = OurHash(file, a);
            ourCpuSeconds = g_cpu;
        }
        if (theirSeconds < 0 || a.size() != 32 || a != b) {
            std::fprintf(stderr, "the digests differ: CMD5 \"%s\", md5sum \"%s\"%s\n", a.c_str(), b.c_str(),
                         theirSeconds < 0 ? " (md5sum failed)" : "");
            allOk = false;
            break;
        }
        std::printf("  round %d: CMD5::UpdateFile %.3f s (cpu %.3f s), md5sum %.3f s (cpu %.3f s)\n", r + 1, ourSeconds,
                    ourCpuSeconds, theirSeconds, theirCpuSeconds);
        ours = std::min(ours, ourSeconds);
        theirs = std::min(theirs, theirSeconds);
        ourCpu = std::min(ourCpu, ourCpuSeconds);
        theirCpu = std::min(theirCpu, theirCpuSeconds);
    }
    if (allOk) {
        const double mib = static_cast<double>(sizeMiB);
        std::printf("CMD5::UpdateFile %.3f s (%.1f MiB/s)   md5sum %.3f s (%.1f MiB/s)\n", ours, mib / ours, theirs,
                    mib / theirs);
        std::printf("cpu ratio (md5sum cpu / CMD5 cpu): %.3f\n", theirCpu / ourCpu);
        std::printf("hash ratio (md5sum time / CMD5 time): %.3f\n", theirs / ours);
#if defined(__SANITIZE_ADDRESS__)
        std::printf("note: this build runs under AddressSanitizer, which slows CMD5 only; "
                    "build with LAUNCHER_SANITIZE=OFF for the real ratio\n");
#endif
        result = 0;
    }
    fs::remove_all(work);
    return result;
}
