// A download in a process of its own, for the tests that kill it mid-way.
// Arguments: URL, target (Windows form), CA file, kill threshold in bytes (0:
// never). With a threshold, the process kills itself with SIGKILL at the first
// progress report at or past it that comes after the index file changed, and
// first prints "downloaded N". Otherwise it prints "result N" at the end.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Downloader.h"
#include "DownloadFileUtil.h"

namespace {
std::string ReadIndex(const std::string& path)
{
    std::string bytes;
    FILE* stream = DOWNLOADER::OpenFileUtf8(path, "rb");
    if (stream == nullptr) {
        return bytes;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), stream)) > 0) {
        bytes.append(buffer, got);
    }
    fclose(stream);
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: downloader_test_child URL TARGET CA KILL_AT\n");
        return 2;
    }
    std::string url = argv[1];
    std::string target = argv[2];
    long long killAt = std::atoll(argv[4]);
    std::string indexPath = target + ".efdindex";
    std::string seenIndex = ReadIndex(indexPath);

    DOWNLOADER::Downloader downloader;
    downloader.setCAPath(argv[3]);
    downloader.setThreadNum(4);
    downloader.setSlicePolicy(DOWNLOADER::FixedSliceNum, 4);
    downloader.setDiskCacheSize(2 << 20);
    auto future = downloader.start(
        url, target, nullptr,
        [&](long long, long long downloaded) {
            if (killAt <= 0) {
                return;
            }
            std::string index = ReadIndex(indexPath);
            bool changed = !index.empty() && index != seenIndex;
            seenIndex = index;
            if (changed && downloaded >= killAt) {
                printf("downloaded %lld\n", downloaded);
                fflush(stdout);
                kill(getpid(), SIGKILL);
            }
        },
        nullptr);
    int result = future.get();
    printf("result %d\n", result);
    return 0;
}
