// Unpacks one ~1 GiB 7z archive with Uncompress and with `7zz x`, each twice,
// and prints the best times and their ratio (7zz time / Uncompress time; 1.0
// means as fast as the reference, above 1.0 faster). Measure in a build without
// sanitizers: LAUNCHER_SANITIZE=OFF BUILD_DIR=build-release scripts/build.
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>
#include "ArchiveApi.h"
#include "BenchArchive.h"
#include "Win32.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Only the Uncompress call is timed. Clearing the output folder and converting the paths happen
// before the clock starts.
double TimeOurs(const std::string& archive, const std::string& out, int& result)
{
    RemoveTree(out);
    const std::wstring archivePath = Win32PathFromLinux(archive);
    const std::wstring outPath = Win32PathFromLinux(out);
    // The wrapper's console lines would only disturb the report.
    std::fflush(stdout);
    // Keeps a copy of the real stdout so that it can be put back on fd 1 once the call returns.
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
    const auto start = std::chrono::steady_clock::now();
    result = Uncompress(archivePath.c_str(), outPath.c_str(), nullptr, nullptr);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Flushes what the wrapper buffered into /dev/null before fd 1 is restored. Without this, it
    // would surface later in the report.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return Seconds(elapsed);
}

double TimeReference(const std::string& archive, const std::string& out, int& result)
{
    RemoveTree(out);
    const auto start = std::chrono::steady_clock::now();
    // Unlike TimeOurs, this figure includes starting the 7zz process, which the ratio therefore
    // counts against the reference.
    result = RunQuietly({SEVENZIP_TOOL, "x", "-bd", "-y", "-o" + out, archive});
    return Seconds(std::chrono::steady_clock::now() - start);
}

} // namespace

int main()
{
    const std::string cache = BenchCacheFolder();
    // The first run may spend a long time building the archive. That happens before any timing.
    const std::string archive = EnsureBenchArchive(cache);
    if (archive.empty()) {
        std::fprintf(stderr, "bench_unpack: cannot make the archive in %s\n", cache.c_str());
        return 2;
    }
    if (!Initialize()) {
        std::fprintf(stderr, "bench_unpack: the 7-Zip library cannot be loaded\n");
        return 2;
    }
    {
        // Both tools start from an archive in the page cache.
        std::ifstream warm(archive, std::ios::binary);
        std::vector<char> buffer(1 << 20);
        // The loop stops once a read both fails and returns nothing. The last short read fails but
        // still has a gcount above 0, so the tail of the file is read as well.
        while (warm.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || warm.gcount() > 0) {}
    }
    const std::string ours = cache + "/out-uncompress";
    const std::string reference = cache + "/out-7zz";
    // 1e30 is only a start value for the minimum. Any real time replaces it in the first round.
    double bestOurs = 1e30, bestReference = 1e30;
    // The two tools alternate within each round, so a change in machine load tends to fall on
    // both, and the best of two rounds is kept for each.
    for (int round = 0; round < 2; ++round) {
        int ourResult = 0, referenceResult = 0;
        const double t1 = TimeOurs(archive, ours, ourResult);
        const double t2 = TimeReference(archive, reference, referenceResult);
        // Exit status 2 means the bench could not be set up. Status 1 means a tool failed or the
        // results disagree.
        if (ourResult != UNCOMPRESS_OK || referenceResult != 0) {
            std::fprintf(stderr, "bench_unpack: Uncompress gave %d, 7zz x gave %d\n", ourResult, referenceResult);
            return 1;
        }
        bestOurs = std::min(bestOurs, t1);
        bestReference = std::min(bestReference, t2);
    }
    const CTreeSummary a = SummarizeTree(ours);
    const CTreeSummary b = SummarizeTree(reference);
    // The trees are summarized before being removed, so this about 1 GiB of output never stays in
    // the cache between runs.
    RemoveTree(ours);
    RemoveTree(reference);
    if (a.files != b.files || a.bytes != b.bytes || a.checksum != b.checksum) {
        std::fprintf(stderr, "bench_unpack: the two unpacked trees differ (%llu/%llu files, %llu/%llu bytes)\n",
                     static_cast<unsigned long long>(a.files), static_cast<unsigned long long>(b.files),
                     static_cast<unsigned long long>(a.bytes), static_cast<unsigned long long>(b.bytes));
        return 1;
    }
    std::printf("unpack %s: %llu files, %.1f MiB\n", archive.c_str(), static_cast<unsigned long long>(a.files),
                static_cast<double>(a.bytes) / (1024.0 * 1024.0));
    std::printf("Uncompress: %.3f s\n7zz x:      %.3f s\n", bestOurs, bestReference);
    // For example, with 7zz x at 4.0 s and Uncompress at 5.0 s the ratio is 0.800, meaning
    // Uncompress is slower than the reference.
    std::printf("ratio (7zz x time / Uncompress time): %.3f\n", bestReference / bestOurs);
#if defined(__SANITIZE_ADDRESS__)
    std::printf("note: this build runs under AddressSanitizer, which slows Uncompress only; "
                "build with LAUNCHER_SANITIZE=OFF for the real ratio\n");
#endif
    return 0;
}
