// Downloads one large file from a local nginx with UrlDownloaderCURL and with the curl
// program in the same run, over plain HTTP and over HTTPS (HTTP/2), and prints both
// throughputs and their ratio; then measures the downloader's speed limit at 512 KB/s
// and 2 MB/s over every 10 s window. Options: --size-mib N (default 1024), --rounds N
// (default 3), --no-limit.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchFiles.h"
#include "BenchNginx.h"
#include "http/CurlTransport.h"
#include "http/UrlDownloaderCURL.h"

namespace fs = std::filesystem;

namespace {

// CPU seconds of the most recent run of each tool, set by OurDownload and CurlDownloadOfSize and
// printed for each round.
double g_ourCpu = 0, g_curlCpu = 0;

std::wstring WindowsPath(const std::string& linuxPath)
{
    std::wstring path = L"Z:";
    // Maps a Linux path to a Z: drive path with backslashes, so /tmp/a/out.bin becomes
    // Z:\tmp\a\out.bin. Each byte is widened on its own, so only ASCII paths map faithfully.
    for (char c : linuxPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

std::wstring Wide(const std::string& text)
{
    // Widens byte by byte, which suits the ASCII URLs that main builds.
    return std::wstring(text.begin(), text.end());
}

class StopFlag {
public:
    // Passed to SetStopCheck as a member-function callback. It returns 1 once the sampling thread
    // sets stop.
    int IsStopped() { return stop.load() ? 1 : 0; }
    std::atomic<bool> stop{false};
};

// Seconds for one download by our downloader; negative on failure.
double OurDownload(const std::string& url, const std::string& out, uintmax_t size)
{
    fs::remove(out);
    UrlDownloaderCURL downloader;
    // RUSAGE_SELF covers every thread of this process, so the delta includes the downloader's own
    // threads.
    double cpu = CpuSeconds(RUSAGE_SELF);
    double start = Now();
    bool ok = downloader.Download(Wide(url).c_str(), WindowsPath(out).c_str(), 0);
    double seconds = Now() - start;
    g_ourCpu = CpuSeconds(RUSAGE_SELF) - cpu;
    // A download that reports success but leaves a file of the wrong size also counts as a
    // failure.
    if (!ok || fs::file_size(out) != size) {
        std::fprintf(stderr, "UrlDownloaderCURL failed: %d %ls\n", downloader.m_errorCode,
                     downloader.m_errorText.c_str());
        return -1;
    }
    return seconds;
}

// curl's download of the whole file: negative when it failed or the file came short.
double CurlDownloadOfSize(const std::string& url, const std::string& out, const std::string& caFile, uintmax_t size)
{
    const double seconds = CurlDownload(url, out, caFile, &g_curlCpu);
    // The size is checked only after a successful curl run, since a failed run is already
    // negative.
    if (seconds >= 0 && fs::file_size(out) != size) {
        std::fprintf(stderr, "curl: %s holds %ju bytes, not %ju\n", out.c_str(),
                     static_cast<uintmax_t>(fs::file_size(out)), size);
        return -1;
    }
    return seconds;
}

// Downloads for a while at limitKB and returns the lowest and highest rate of any
// 10 s window, as fractions of the limit.
bool MeasureLimit(const std::string& url, const std::string& out, long long limitKB, double runSeconds, double* lowest,
                  double* highest)
{
    fs::remove(out);
    UrlDownloaderCURL downloader;
    StopFlag flag;
    downloader.SetStopCheck(&flag, &StopFlag::IsStopped);
    // The download runs on its own thread so that this thread can sample the size of the growing
    // file every 20 ms.
    std::thread worker([&] { downloader.Download(Wide(url).c_str(), WindowsPath(out).c_str(), limitKB); });
    std::vector<std::pair<double, double>> samples;
    double start = Now();
    while (Now() - start < runSeconds) {
        std::error_code ec;
        uintmax_t size = fs::file_size(out, ec);
        // A file that does not exist yet reads as 0 bytes. Times only increase, so samples stays
        // sorted for lower_bound.
        samples.emplace_back(Now() - start, ec ? 0.0 : static_cast<double>(size));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Stop is requested only after runSeconds have passed, and join waits until the downloader
    // notices it.
    flag.stop = true;
    worker.join();
    auto sizeAt = [&](double t) {
        // Pairing t with -1.0 finds the first sample at or after t, because sizes are never below
        // 0. Past the last sample, the final size is used.
        auto it = std::lower_bound(samples.begin(), samples.end(), std::make_pair(t, -1.0));
        return it == samples.end() ? samples.back().second : it->second;
    };
    const double limit = static_cast<double>(limitKB) * 1024;
    *lowest = 1e300;
    *highest = 0;
    // Windows start at 0.5 s to skip startup and end 0.1 s before the run does. With runSeconds
    // 14, window starts go from 0.5 s to 3.9 s in 0.1 s steps.
    for (double t = 0.5; t + 10 <= runSeconds - 0.1; t += 0.1) {
        // For example, 5,242,880 bytes gained in 10 s under a 512 KB limit (524,288 B/s) gives
        // 5242880 / 10 / 524288 = 1.0.
        double rate = (sizeAt(t + 10) - sizeAt(t)) / 10 / limit;
        *lowest = std::min(*lowest, rate);
        *highest = std::max(*highest, rate);
    }
    // highest stays 0 when no window fits or no data arrived, and that case is reported as
    // failure.
    return *highest > 0;
}

} // namespace

int main(int argc, char** argv)
{
    size_t sizeMiB = 1024;
    int rounds = 3;
    bool limits = true;
    for (int i = 1; i < argc; ++i) {
        // Unknown options are ignored, and so is an option that takes a value when it comes last
        // in argv.
        if (!std::strcmp(argv[i], "--size-mib") && i + 1 < argc)
            sizeMiB = std::strtoul(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-limit"))
            limits = false;
    }
    if (access("/usr/sbin/nginx", X_OK) != 0) {
        std::fprintf(stderr, "nginx is not installed\n");
        return 2;
    }
    std::string base = (fs::temp_directory_path() / "bench-single-download-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place, so base becomes the name of the unique folder.
    if (!mkdtemp(&base[0])) return 2;
    const std::string work = base;
    fs::create_directories(work + "/www");
    const std::string file = work + "/www/big.bin", out = work + "/out.bin";
    int result = 1;
    {
        std::printf("single_download: %zu MiB file, best of %d rounds\n", sizeMiB, rounds);
        if (!MakeFile(file, sizeMiB)) {
            std::fprintf(stderr, "cannot prepare the file in %s\n", work.c_str());
            fs::remove_all(work);
            return 2;
        }
        BenchNginx nginx(work);
        std::string error;
        if (!nginx.Start(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            fs::remove_all(work);
            return 2;
        }
        const std::string cert = nginx.CertFile();
        CurlTransportSettings transport;
        transport.caFile = cert;
        // Sets the CA file to nginx's certificate in the transport settings before any download
        // starts.
        SetCurlTransportSettings(transport);
        const uintmax_t size = fs::file_size(file);
        bool allOk = true;
        double worstRatio = 1e300;
        for (const char* scheme : {"http", "https"}) {
            int port = std::strcmp(scheme, "http") == 0 ? nginx.HttpPort() : nginx.HttpsPort();
            std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/big.bin";
            double ours = 1e300, curl = 1e300;
            // The best (lowest) time of the rounds is kept for each tool, and a failure stops any
            // further rounds.
            for (int r = 0; r < rounds && allOk; ++r) {
                // Alternate the order so that neither always meets a warmer cache.
                double a, b;
                if (r % 2 == 0) {
                    a = OurDownload(url, out, size);
                    b = CurlDownloadOfSize(url, out, cert, size);
                } else {
                    b = CurlDownloadOfSize(url, out, cert, size);
                    a = OurDownload(url, out, size);
                }
                if (a < 0 || b < 0) allOk = false;
                std::printf("  round %d %-5s: UrlDownloaderCURL %.2f s (cpu %.2f s), curl %.2f s (cpu %.2f s)\n", r + 1,
                            scheme, a, g_ourCpu, b, g_curlCpu);
                // A failed round's -1 would win this min, but allOk then ends the loop before any
                // ratio is printed.
                ours = std::min(ours, a);
                curl = std::min(curl, b);
            }
            if (!allOk) break;
            double mib = static_cast<double>(size) / 1048576.0;
            // A ratio above 1 means our downloader was faster. For example, curl at 2.0 s against
            // ours at 1.6 s gives 1.25.
            double ratio = curl / ours;
            worstRatio = std::min(worstRatio, ratio);
            std::printf("%-5s UrlDownloaderCURL %8.1f MiB/s   curl %8.1f MiB/s   ratio %.3f\n", scheme, mib / ours,
                        mib / curl, ratio);
        }
        if (allOk && limits) {
            std::string url = "http://127.0.0.1:" + std::to_string(nginx.HttpPort()) + "/big.bin";
            for (long long kb : {512LL, 2048LL}) {
                double lowest = 0, highest = 0;
                // Each limit run lasts 14 s, which leaves the 10 s windows that start between 0.5
                // s and 3.9 s.
                if (!MeasureLimit(url, out, kb, 14, &lowest, &highest)) {
                    allOk = false;
                    break;
                }
                std::printf("limit %4lld KB/s: every 10 s window between %.3f and %.3f of the limit\n", kb, lowest,
                            highest);
            }
        }
        // nginx is stopped on both the success path and the failure path once it has started.
        nginx.Stop();
        if (allOk) {
            std::printf("single_download ratio (worst of http, https): %.3f\n", worstRatio);
            result = 0;
        }
    }
    fs::remove_all(work);
    return result;
}
