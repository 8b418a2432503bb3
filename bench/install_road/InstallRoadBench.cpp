// The install road of one ~1 GiB package as the launcher runs it (the package download
// from a local nginx, its MD5 against the answer's, the unpack into the install folder and
// the install records) against the same three steps done by curl, md5sum and `7zz x` one
// after the other. Prints the best times of the rounds, their ratio (peers' time / ours;
// 1.0 is as fast, above is faster) and the peak memory of each side. Measure in a build
// without sanitizers: LAUNCHER_SANITIZE=OFF BUILD_DIR=build-release scripts/build.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveApi.h"
#include "BenchArchive.h"
#include "BenchFiles.h"
#include "BenchNginx.h"
#include "BenchProcess.h"
#include "CProgramSettings.h"
#include "PackageDownload.h"
#include "PackageUnpack.h"
#include "PackageVerify.h"
#include "UnpackRecords.h"
#include "Win32.h"
#include "http/UrlDownloaderCURL.h"

namespace fs = std::filesystem;

namespace {

const char kPackageName[] = "QARTEX_bench.7z";

// The MD5 the answer would carry, from md5sum (not timed).
std::string ReferenceMd5(const std::string& file)
{
    const std::string out = file + ".md5";
    const std::string command = "md5sum '" + file + "' > '" + out + "'";
    if (std::system(command.c_str()) != 0) return "";
    FILE* f = std::fopen(out.c_str(), "r");
    char digest[33] = "";
    const bool read = f != nullptr && std::fscanf(f, "%32s", digest) == 1;
    if (f != nullptr) std::fclose(f);
    fs::remove(out);
    return read ? std::string(digest) : std::string();
}

// The launcher's road; false with the step that failed.
bool RunOurs(const std::string& url, const std::string& md5, const std::string& install, std::string& failed)
{
    fs::remove_all(install);
    fs::create_directories(install);
    const std::wstring installPath = Win32PathFromLinux(install) + L"\\";
    UrlDownloaderCURL downloader;
    std::atomic<int> paused{0};
    CPackageTransferHooks hooks(&paused, [](int) {});
    hooks.Bind(downloader);
    PackageDownloadRequest download;
    download.downloader = &downloader;
    download.package.url = url;
    download.package.md5 = md5;
    download.currentDownloadUrl = Win32FromUtf8(url);
    download.installPath = installPath;
    download.saveSettings = [] {};
    if (RunPackageDownload(download).outcome != PackageDownloadOutcome::Success) {
        failed = "download";
        return false;
    }
    PackageHashRequest hash;
    hash.installPath = installPath;
    hash.url = url;
    const PackageHashResult hashed = HashDownloadedPackage(hash);
    PackageCheckRequest check;
    check.package = download.package;
    check.package.localPath = hashed.localPath;
    check.package.localMd5 = hashed.localMd5;
    const PackageCheckResult compared = ComparePackageMd5(check);
    if (!compared.matched) {
        failed = "MD5 check";
        return false;
    }
    UnpackRequest unpack;
    unpack.archivePath = Win32FromUtf8(compared.package.localPath);
    unpack.outputFolder = installPath;
    if (RunUnpack(unpack).outcome != UnpackOutcome::Unpacked) {
        failed = "unpack";
        return false;
    }
    UnpackFinishRequest finish;
    finish.unpackQueue = {unpack.archivePath};
    finish.currentUnpackFile = unpack.archivePath;
    finish.record = UnpackRecordFor(unpack.archivePath, installPath, compared.package, {});
    finish.gameVersion = "9.9.9";
    if (!FinishUnpackedPackage(finish).recordsWritten) {
        failed = "records";
        return false;
    }
    return true;
}

// Runs a program with its output to /dev/null and waits for it; true when it exited
// with 0. peakKb grows to the program's peak memory.
bool RunMeasured(const std::vector<std::string>& args, long& peakKb)
{
    CBenchRun how;
    how.quiet = true;
    how.quietErrors = true;
    how.peakKb = &peakKb;
    return RunProgram(args, how) == 0;
}

// curl, md5sum and 7zz x one after the other; false with the step that failed.
bool RunPeers(const std::string& url, const std::string& folder, std::string& failed, long& peakKb)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string package = folder + "/" + kPackageName;
    if (!RunMeasured({"curl", "-s", "-f", "-o", package, url}, peakKb)) {
        failed = "curl";
        return false;
    }
    if (!RunMeasured({"md5sum", package}, peakKb)) {
        failed = "md5sum";
        return false;
    }
    if (!RunMeasured({SEVENZIP_TOOL, "x", "-bd", "-y", "-o" + folder + "/out", package}, peakKb)) {
        failed = "7zz x";
        return false;
    }
    return true;
}

// Runs the launcher's road in a process of its own, so that its peak memory is its own;
// true when it went through, with the step that failed on the standard error otherwise.
bool RunOursMeasured(const std::string& url, const std::string& md5, const std::string& install, const std::string& log,
                     long& peakKb)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The launcher's log lines and the wrapper's console lines go to a file: they would
        // only disturb the report.
        const int saved = ::dup(2);
        const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (file >= 0) {
            ::dup2(file, 1);
            ::dup2(file, 2);
            ::close(file);
        }
        std::string failed;
        const bool ok = RunOurs(url, md5, install, failed);
        std::fflush(stdout);
        std::fflush(stderr);
        if (!ok) dprintf(saved, "bench_install_road: the launcher's %s failed\n", failed.c_str());
        _exit(ok ? 0 : 1);
    }
    if (pid < 0) return false;
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    peakKb = std::max(peakKb, static_cast<long>(usage.ru_maxrss));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 2;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    if (access("/usr/sbin/nginx", X_OK) != 0) {
        std::fprintf(stderr, "bench_install_road: nginx is not installed\n");
        return 2;
    }
    const std::string archive = EnsureBenchArchive(BenchCacheFolder());
    if (archive.empty() || !Initialize()) {
        std::fprintf(stderr, "bench_install_road: no benchmark archive or no 7-Zip library\n");
        return 2;
    }
    std::string base = (fs::temp_directory_path() / "bench-install-road-XXXXXX").string();
    if (!mkdtemp(&base[0])) return 2;
    const std::string work = base;
    // The records go to a Documents folder of the benchmark's own, under a key of its own.
    fs::create_directories(work + "/home/Documents");
    setenv("XDG_DOCUMENTS_DIR", (work + "/home/Documents").c_str(), 1);
    CProgramSettings::Instance().Set("aes_key", "Bench-Install-K3");
    fs::create_directories(work + "/www");
    std::error_code linked;
    fs::create_hard_link(archive, work + "/www/" + kPackageName, linked);
    if (linked) fs::copy_file(archive, work + "/www/" + kPackageName);
    int result = 1;
    {
        BenchNginx nginx(work);
        std::string error;
        const std::string md5 = ReferenceMd5(archive);
        if (md5.empty() || !nginx.Start(&error)) {
            std::fprintf(stderr, "bench_install_road: cannot prepare the server in %s %s\n", work.c_str(),
                         error.c_str());
            fs::remove_all(work);
            return 2;
        }
        const std::string url = "http://127.0.0.1:" + std::to_string(nginx.HttpPort()) + "/" + kPackageName;
        const double mib = static_cast<double>(fs::file_size(archive)) / (1024.0 * 1024.0);
        std::printf("install_road: %s, %.1f MiB, best of %d rounds\n", archive.c_str(), mib, rounds);
        double ours = 1e300, peers = 1e300;
        bool ok = true;
        long ourPeakKb = 0, peerPeakKb = 0;
        for (int round = 0; round < rounds && ok; ++round) {
            std::string failed;
            double start = Now();
            ok = RunOursMeasured(url, md5, work + "/install", work + "/launcher.log", ourPeakKb);
            const double a = Now() - start;
            start = Now();
            if (ok) ok = RunPeers(url, work + "/peers", failed, peerPeakKb);
            const double b = Now() - start;
            if (!ok) {
                if (!failed.empty()) std::fprintf(stderr, "bench_install_road: %s failed\n", failed.c_str());
                break;
            }
            std::printf("  round %d: launcher %.2f s, curl + md5sum + 7zz x %.2f s\n", round + 1, a, b);
            ours = std::min(ours, a);
            peers = std::min(peers, b);
        }
        if (ok) {
            const CTreeSummary a = SummarizeTree(work + "/install");
            const CTreeSummary b = SummarizeTree(work + "/peers/out");
            // The launcher's folder holds the unpacked tree only: the package is deleted.
            if (a.files != b.files || a.bytes != b.bytes || a.checksum != b.checksum) {
                std::fprintf(stderr, "bench_install_road: the installed trees differ\n");
            } else {
                std::printf("launcher %.2f s (%.1f MiB/s)   peers %.2f s (%.1f MiB/s)   ratio %.3f (goal >= 1.1)\n",
                            ours, mib / ours, peers, mib / peers, peers / ours);
                std::printf("peak memory: launcher %.1f MiB, largest peer %.1f MiB   (goal: launcher <= largest "
                            "peer, %s by %.1f MiB)\n",
                            ourPeakKb / 1024.0, peerPeakKb / 1024.0, ourPeakKb <= peerPeakKb ? "under" : "over",
                            std::abs(ourPeakKb - peerPeakKb) / 1024.0);
                result = 0;
            }
        }
    }
#if defined(__SANITIZE_ADDRESS__)
    std::printf("note: this build runs under AddressSanitizer, which slows the launcher only; "
                "build with LAUNCHER_SANITIZE=OFF for the real ratio\n");
#endif
    fs::remove_all(work);
    return result;
}
