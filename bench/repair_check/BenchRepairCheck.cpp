// Hashes an installed tree (default 2,000 files, 2 GiB in all, in 20 folders) the way the
// repair check does (HashListedFiles over the version file's list) and with one md5sum
// over the same files, in the same run. md5sum's digests become the list's MD5s, so the
// check must find nothing to repair; and with `xargs -P4 md5sum`, four md5sum processes at
// once. Prints the best times and both ratios (md5sum time / repair-check time, the goal at
// least 2.5 on 4 cores; xargs time / repair-check time, the goal at least 0.9), and the ratio
// of processor times. Run it pinned to 4 cores: taskset -c 0-3 bench_repair_check.
// Options: --files N (default 2000), --size-mib N (default 2048), --rounds N (default 3).
// Measure in a build without sanitizers: LAUNCHER_SANITIZE=OFF BUILD_DIR=build-release scripts/build.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <WinPath.h>

#include "BenchFiles.h"
#include "BenchProcess.h"
#include "RepairCheck.h"
#include "StringUtil.h"

namespace fs = std::filesystem;

namespace {

double g_cpu = 0; // processor seconds of the last run

// Writes count files of sizeMiB in all below root; their paths relative to root.
bool MakeTree(const std::string& root, size_t count, size_t sizeMiB, std::vector<std::string>& files)
{
    const size_t bytes = sizeMiB * 1024 * 1024 / count;
    std::vector<char> block(bytes);
    unsigned seed = 12345;
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = 0; j < bytes; j += 64) {
            seed = seed * 1103515245u + 12345u;
            block[j] = static_cast<char>(seed >> 16);
        }
        const std::string relative = "data" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".pak";
        fs::create_directories(fs::path(root + "/" + relative).parent_path());
        std::ofstream out(root + "/" + relative, std::ios::binary);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        if (!out) return false;
        files.push_back(relative);
    }
    return true;
}

// Seconds for md5sum over the files (named from root): one md5sum with every file, or with
// workers > 1 `xargs -0 -P workers -n batch md5sum` reading the list from a file; the digests
// by relative path.
double Md5sum(const std::string& root, const std::vector<std::string>& files,
              std::map<std::string, std::string>& digests, int workers = 1)
{
    std::string output;
    CBenchRun how;
    how.output = &output;
    std::vector<std::string> args{"md5sum"};
    const std::string listPath = root + ".list";
    if (workers > 1) {
        std::ofstream list(listPath, std::ios::binary);
        for (const std::string& f : files) list << root << '/' << f << '\0';
        // Batches small enough that every worker gets several and none waits on the last.
        const size_t batch = std::max<size_t>(1, files.size() / (static_cast<size_t>(workers) * 8));
        args = {"xargs", "-0", "-P", std::to_string(workers), "-n", std::to_string(batch), "md5sum"};
        how.inputFile = listPath;
    } else {
        for (const std::string& f : files) args.push_back(root + "/" + f);
    }
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    const double start = Now();
    const int status = RunProgram(args, how);
    const double seconds = Now() - start;
    g_cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
    if (workers > 1) unlink(listPath.c_str());
    if (status != 0) return -1;
    digests.clear();
    size_t lineStart = 0;
    while (lineStart < output.size()) {
        size_t end = output.find('\n', lineStart);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(lineStart, end - lineStart);
        const size_t blank = line.find("  ");
        if (blank != std::string::npos) digests[line.substr(blank + 2 + root.size() + 1)] = line.substr(0, blank);
        lineStart = end + 1;
    }
    return seconds;
}

// Seconds for the repair check's hashing; false in ok when it listed anything to repair.
double RepairHash(const std::vector<VersionFileInfo>& listed, bool& ok)
{
    std::vector<VersionFileInfo> repair;
    int64_t total = 0;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    const double start = Now();
    ok = HashListedFiles(listed, nullptr, nullptr, repair, total) && repair.empty();
    const double seconds = Now() - start;
    g_cpu = CpuSeconds(RUSAGE_SELF) - cpu;
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    size_t count = 2000, sizeMiB = 2048;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc)
            count = std::strtoul(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--size-mib") && i + 1 < argc)
            sizeMiB = std::strtoul(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
    }
    if (count == 0 || sizeMiB == 0) return 2;
    std::string work = (fs::temp_directory_path() / "bench-repair-XXXXXX").string();
    if (!mkdtemp(&work[0])) return 2;
    std::printf("repair check: %zu files, %zu MiB in all, best of %d rounds\n", count, sizeMiB, rounds);
    std::vector<std::string> files;
    if (!MakeTree(work, count, sizeMiB, files)) {
        std::fprintf(stderr, "cannot write the tree in %s\n", work.c_str());
        fs::remove_all(work);
        return 2;
    }
    std::map<std::string, std::string> digests;
    if (Md5sum(work, files, digests) < 0 || digests.size() != files.size()) { // also warms the page cache
        std::fprintf(stderr, "md5sum failed\n");
        fs::remove_all(work);
        return 2;
    }
    const std::string install = WStringToUtf8(Win32PathFromLinux(work)) + "\\";
    std::vector<VersionFileInfo> listed;
    for (const std::string& f : files) {
        VersionFileInfo info;
        info.file = f;
        std::string local = f;
        std::replace(local.begin(), local.end(), '/', '\\');
        info.localPath = install + local;
        info.md5 = digests[f];
        ToUpperInPlace(info.md5);
        listed.push_back(info);
    }
    const int kWorkers = 4;
    double ours = 1e300, theirs = 1e300, parallel = 1e300, ourCpu = 1e300, theirCpu = 1e300;
    int result = 0;
    for (int r = 0; r < rounds; ++r) {
        bool ok = false;
        double ourSeconds = 0, theirSeconds = 0, parallelSeconds = 0, ourCpuSeconds = 0, theirCpuSeconds = 0;
        std::map<std::string, std::string> parallelDigests;
        // Rotate the order so that none always runs first.
        for (int turn = 0; turn < 3; ++turn) {
            switch ((turn + r) % 3) {
            case 0:
                ourSeconds = RepairHash(listed, ok);
                ourCpuSeconds = g_cpu;
                break;
            case 1:
                theirSeconds = Md5sum(work, files, digests);
                theirCpuSeconds = g_cpu;
                break;
            default:
                parallelSeconds = Md5sum(work, files, parallelDigests, kWorkers);
                break;
            }
        }
        if (!ok || theirSeconds < 0 || parallelSeconds < 0 || parallelDigests != digests) {
            std::fprintf(stderr, "the repair check found files to repair that md5sum hashed the same, or md5sum "
                                 "failed\n");
            result = 1;
            break;
        }
        std::printf("  round %d: repair check %.3f s (cpu %.3f s), md5sum %.3f s (cpu %.3f s), xargs -P%d md5sum "
                    "%.3f s\n",
                    r + 1, ourSeconds, ourCpuSeconds, theirSeconds, theirCpuSeconds, kWorkers, parallelSeconds);
        ours = std::min(ours, ourSeconds);
        theirs = std::min(theirs, theirSeconds);
        parallel = std::min(parallel, parallelSeconds);
        ourCpu = std::min(ourCpu, ourCpuSeconds);
        theirCpu = std::min(theirCpu, theirCpuSeconds);
    }
    if (result == 0) {
        const double mib = static_cast<double>(sizeMiB);
        std::printf("repair check %.3f s (%.1f MiB/s, %u workers)   md5sum %.3f s (%.1f MiB/s)   xargs -P%d md5sum "
                    "%.3f s (%.1f MiB/s)\n",
                    ours, mib / ours, RepairHashWorkers(listed.size()), theirs, mib / theirs, kWorkers, parallel,
                    mib / parallel);
        std::printf("cpu ratio (md5sum cpu / repair check cpu): %.3f\n", theirCpu / ourCpu);
        std::printf("repair ratio (md5sum time / repair check time, goal >= 2.5 on 4 cores): %.3f\n", theirs / ours);
        std::printf("parallel ratio (xargs -P%d md5sum time / repair check time, goal >= 0.9): %.3f\n", kWorkers,
                    parallel / ours);
#if defined(__SANITIZE_ADDRESS__)
        std::printf("note: this build runs under AddressSanitizer, which slows the repair check only; "
                    "build with LAUNCHER_SANITIZE=OFF for the real ratio\n");
#endif
    }
    fs::remove_all(work);
    return result;
}
