// Downloads one large file from a local nginx with DOWNLOADER::Downloader in 8
// slices, with aria2c -x8 -s8 and with one curl connection in the same run, over plain
// HTTP and over HTTPS, and prints the throughputs, our ratio to each peer (goals: at least
// 1.5 x aria2c and 1.0 x curl) and our peak memory; then measures the
// speed limit of an 8-slice run over every 10 s window. Options: --size-mib N
// (default 1024), --rounds N (default 3), --no-limit, --slices N (default 8, for aria2c too).
// The Downloader ends by renaming its temporary file into place and syncing the folder;
// the peers' times include the same folder sync, so that all three end equally durable.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "BenchNginx.h"
#include "BenchProcess.h"
#include "Downloader.h"

namespace fs = std::filesystem;

namespace {

// Slice count for our Downloader and for aria2c's -x and -s options. It is set by --slices and is
// at least 1.
int kSlices = 8; // --slices N

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is in KiB and is the peak so far, never the current size, so it cannot
    // drop.
    return usage.ru_maxrss;
}

std::string WindowsPath(const std::string& linuxPath)
{
    std::string path = "Z:";
    // Same mapping as in the single-download bench, but with narrow chars: /tmp/x becomes
    // Z:\tmp\x.
    for (char c : linuxPath) path += c == '/' ? '\\' : c;
    return path;
}

bool SameFiles(const std::string& a, const std::string& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), p.size());
        y.read(q.data(), q.size());
        // Reads up to 1 MiB from each file and compares only the bytes actually read. Different
        // counts mean the files differ in length.
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
    }
    // Both files must reach end of file together. A read error also ends the loop but fails this
    // test, because eof is not set.
    return x.eof() && y.eof();
}

// CPU seconds of the most recent download by any tool. main reads it right after each call, before
// the next tool overwrites it.
double g_cpu = 0;

// Seconds to sync the folder that holds file, as the Downloader does after its rename;
// negative when the folder cannot be opened or synced.
double SyncFolderOf(const std::string& file)
{
    const double start = Now();
    // Opening the folder itself is what lets fsync flush its entries, which makes the new file's
    // name durable.
    const int folder = open(fs::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    const bool synced = fsync(folder) == 0;
    close(folder);
    return synced ? Now() - start : -1;
}

// Adds the folder sync after a peer's download of file to its seconds; negative stays.
double WithFolderSync(double seconds, const std::string& file)
{
    if (seconds < 0) return seconds;
    const double sync = SyncFolderOf(file);
    // For example, 3.20 s of download plus 0.01 s of sync gives 3.21 s. A failed sync makes the
    // result negative.
    return sync < 0 ? -1 : seconds + sync;
}

// Seconds for one download by our downloader; negative on failure.
double OurDownload(const std::string& url, const std::string& out, const std::string& caFile)
{
    fs::remove(out);
    DOWNLOADER::Downloader downloader;
    // Each call builds a fresh downloader with the CA path, kSlices threads and a fixed slice
    // count, so no state carries over between rounds.
    downloader.setCAPath(caFile);
    downloader.setThreadNum(kSlices);
    downloader.setSlicePolicy(DOWNLOADER::FixedSliceNum, kSlices);
    double cpu = CpuSeconds(RUSAGE_SELF);
    double start = Now();
    // get() blocks until the download and its finishing steps are done, so seconds covers the
    // whole run.
    DOWNLOADER::Result result = downloader.start(url, WindowsPath(out), nullptr, nullptr, nullptr).get();
    double seconds = Now() - start;
    g_cpu = CpuSeconds(RUSAGE_SELF) - cpu;
    if (result != DOWNLOADER::SUCCESSED) {
        std::fprintf(stderr, "Downloader failed: %d %s\n", result, DOWNLOADER::GetResultString(result));
        return -1;
    }
    return seconds;
}

double Aria2Download(const std::string& url, const std::string& out, const std::string& caFile)
{
    fs::remove(out);
    fs::path path(out);
    double cpu = CpuSeconds(RUSAGE_CHILDREN);
    double start = Now();
    // -d and -o take the folder and the name separately. Overwriting is allowed and automatic
    // renaming is off, so aria2c writes exactly the name that SameFiles later compares.
    int rc = RunProgram({"aria2c", "-x" + std::to_string(kSlices), "-s" + std::to_string(kSlices), "-q",
                         "--allow-overwrite=true", "--auto-file-renaming=false", "--ca-certificate=" + caFile, "-d",
                         path.parent_path().string(), "-o", path.filename().string(), url});
    double seconds = Now() - start;
    g_cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
    if (rc != 0) {
        std::fprintf(stderr, "aria2c failed: exit %d\n", rc);
        return -1;
    }
    // aria2c's time gets the same folder sync that ours includes.
    return WithFolderSync(seconds, out);
}

// Downloads for a while under a limit and gives the lowest and highest rate of
// any 10 s window, as fractions of the limit.
bool MeasureLimit(const std::string& url, const std::string& out, const std::string& caFile, int limit,
                  double runSeconds, double* lowest, double* highest)
{
    fs::remove(out);
    std::mutex lock;
    std::vector<std::pair<double, double>> samples;
    DOWNLOADER::Downloader downloader;
    downloader.setCAPath(caFile);
    downloader.setThreadNum(kSlices);
    downloader.setSlicePolicy(DOWNLOADER::FixedSliceNum, kSlices);
    // limit is in bytes per second here; main passes 4 << 20.
    downloader.setMaxDownloadSpeed(limit);
    double start = Now();
    auto future = downloader.start(
        url, WindowsPath(out), nullptr,
        [&](long long, long long downloaded) {
            std::lock_guard<std::mutex> guard(lock);
            samples.emplace_back(Now() - start, static_cast<double>(downloaded));
        },
        nullptr);
    // The download runs for runSeconds of wall time and is then stopped, so it never has to finish
    // the file.
    std::this_thread::sleep_for(std::chrono::duration<double>(runSeconds));
    downloader.stop();
    future.wait();
    fs::remove(out);
    // Removes the interrupted output and its two side files so that later runs start without them.
    fs::remove(out + ".tmp");
    fs::remove(out + ".efdindex");
    std::lock_guard<std::mutex> guard(lock);
    if (samples.size() < 2) return false;
    *lowest = 1e300;
    *highest = 0;
    // For each sample i, the first later sample that lies 9.99 s to 10.51 s away gives one window
    // rate, and break keeps only that nearest one.
    for (size_t i = 0; i < samples.size(); ++i) {
        for (size_t j = i + 1; j < samples.size(); ++j) {
            double span = samples[j].first - samples[i].first;
            if (span < 9.99 || span > 10.51) continue;
            // For example, 41,943,040 bytes over 10.0 s at 4,194,304 B/s gives 1.0.
            double rate = (samples[j].second - samples[i].second) / span / limit;
            *lowest = std::min(*lowest, rate);
            *highest = std::max(*highest, rate);
            break;
        }
    }
    // When no pair of samples lies about 10 s apart, highest stays 0 and this returns false.
    return *highest > 0;
}

} // namespace

int main(int argc, char** argv)
{
    size_t sizeMiB = 1024;
    int rounds = 3;
    bool limits = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--no-limit")) limits = false;
        // atoi of a non-number gives 0, which max raises to 1. --slices does not skip its value,
        // so the tests below see that value as an ordinary argument.
        if (!std::strcmp(argv[i], "--slices") && i + 1 < argc) kSlices = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--size-mib") && i + 1 < argc)
            sizeMiB = std::strtoul(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
    }
    // aria2c counts as installed when aria2c --version exits with 0.
    if (access("/usr/sbin/nginx", X_OK) != 0 || RunSilently({"aria2c", "--version"}) != 0) {
        std::fprintf(stderr, "nginx and aria2c must be installed\n");
        return 2;
    }
    std::string base = (fs::temp_directory_path() / "bench-sliced-download-XXXXXX").string();
    if (!mkdtemp(&base[0])) return 2;
    const std::string work = base;
    fs::create_directories(work + "/www");
    const std::string file = work + "/www/big.bin", ours = work + "/ours.bin", theirs = work + "/aria2.bin";
    int result = 1;
    {
        std::printf("sliced_download: %zu MiB file, %d slices, best of %d rounds\n", sizeMiB, kSlices, rounds);
        if (!MakeFile(file, sizeMiB)) {
            std::fprintf(stderr, "cannot prepare the file in %s\n", work.c_str());
            fs::remove_all(work);
            return 2;
        }
        // Peak RSS before nginx and the downloads, printed beside the final peak for comparison.
        long rssBefore = PeakRssKiB();
        BenchNginx nginx(work);
        std::string error;
        if (!nginx.Start(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            fs::remove_all(work);
            return 2;
        }
        const std::string cert = nginx.CertFile();
        bool allOk = true;
        double worstRatio = 1e300, worstCurlRatio = 1e300;
        for (const char* scheme : {"http", "https"}) {
            int port = std::strcmp(scheme, "http") == 0 ? nginx.HttpPort() : nginx.HttpsPort();
            std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/big.bin";
            double best = 1e300, bestPeer = 1e300, bestCurl = 1e300;
            // curl's output gets its own name so that all three files can be compared with the
            // source.
            const std::string single = work + "/curl.bin";
            for (int r = 0; r < rounds && allOk; ++r) {
                // Rotate the order so that none always meets a warmer cache.
                double a = 0, b = 0, c = 0, cpuA = 0, cpuB = 0, cpuC = 0;
                for (int turn = 0; turn < 3; ++turn) {
                    // (turn + r) % 3 rotates who goes first. Round 0 runs ours, aria2c, curl;
                    // round 1 runs aria2c, curl, ours; round 2 runs curl, ours, aria2c.
                    switch ((turn + r) % 3) {
                    case 0:
                        a = OurDownload(url, ours, cert);
                        // Each tool overwrites g_cpu, so its value is copied right after each
                        // call.
                        cpuA = g_cpu;
                        break;
                    case 1:
                        b = Aria2Download(url, theirs, cert);
                        cpuB = g_cpu;
                        break;
                    default:
                        // curl fills g_cpu through its out-parameter, and the folder sync is then
                        // added to its time.
                        c = WithFolderSync(CurlDownload(url, single, cert, &g_cpu), single);
                        cpuC = g_cpu;
                        break;
                    }
                }
                // Besides the exit status, every output is compared byte for byte with the served
                // file.
                if (a < 0 || b < 0 || c < 0 || !SameFiles(file, ours) || !SameFiles(file, theirs) ||
                    !SameFiles(file, single)) {
                    std::fprintf(stderr, "a download failed or differs from the served file\n");
                    allOk = false;
                }
                std::printf("  round %d %-5s: Downloader %.2f s (cpu %.2f s), aria2c %.2f s (cpu %.2f s), curl %.2f s "
                            "(cpu %.2f s)\n",
                            r + 1, scheme, a, cpuA, b, cpuB, c, cpuC);
                best = std::min(best, a);
                bestPeer = std::min(bestPeer, b);
                bestCurl = std::min(bestCurl, c);
                // Outputs are removed after each round so the next round never starts with these
                // files already present.
                fs::remove(ours);
                fs::remove(theirs);
                fs::remove(single);
            }
            if (!allOk) break;
            // sizeMiB is used directly because MakeFile wrote exactly that many MiB.
            double mib = static_cast<double>(sizeMiB);
            // A ratio above 1 means ours was faster. For example, aria2c at 3.0 s against ours at
            // 2.0 s gives 1.5, the aria2c goal.
            double ratio = bestPeer / best;
            double curlRatio = bestCurl / best;
            worstRatio = std::min(worstRatio, ratio);
            worstCurlRatio = std::min(worstCurlRatio, curlRatio);
            std::printf("%-5s Downloader %8.1f MiB/s   aria2c %8.1f MiB/s   curl %8.1f MiB/s   ratio %.3f (aria2c), "
                        "%.3f (curl)\n",
                        scheme, mib / best, mib / bestPeer, mib / bestCurl, ratio, curlRatio);
        }
        if (allOk && limits) {
            // 4 << 20 is 4,194,304 B/s, the limit for the whole 8-slice run.
            const int limit = 4 << 20;
            double lowest = 0, highest = 0;
            std::string url = "http://127.0.0.1:" + std::to_string(nginx.HttpPort()) + "/big.bin";
            // A 25 s run leaves about 15 s of start times whose sample pairs span 10 s.
            if (MeasureLimit(url, ours, cert, limit, 25.0, &lowest, &highest)) {
                std::printf("limit %d B/s over %d slices: every 10 s window carried %.3f to %.3f of it\n", limit,
                            kSlices, lowest, highest);
            } else {
                // A missing limit measurement is printed but does not fail the run.
                std::printf("limit %d B/s: no measurement\n", limit);
            }
        }
        // This peak covers the downloads and the limit run, because ru_maxrss never drops.
        long peak = PeakRssKiB();
        if (allOk) {
            std::printf("ratio to aria2c (worst of http, https): %.3f   goal >= 1.5\n", worstRatio);
            std::printf("ratio to one curl connection (worst of http, https): %.3f   goal >= 1.0\n", worstCurlRatio);
            std::printf("peak RSS of this process: %.1f MiB (before the downloads %.1f MiB)   goal < 128 MiB\n",
                        peak / 1024.0, rssBefore / 1024.0);
            result = 0;
        }
    }
    fs::remove_all(work);
    return result;
}
