// The download index beside a partial download: any bytes either resume a plan that
// tiles the file or are refused, and a resumed plan written again resumes as itself.
// "@TMP@" in the input stands for the temporary file's path, so seeds can name it.
#include "FuzzTarget.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DownloadOptions.h"
#include "Slice.h"
#include "SliceManager.h"

using namespace DOWNLOADER;

namespace {

const long long kFileSize = 10;

// The download's folder, made once per process under the temporary folder.
const std::string& Folder()
{
    static const std::string folder = [] {
        std::string path =
            std::filesystem::temp_directory_path().string() + "/launcher-fuzz-index-" + std::to_string(getpid());
        std::filesystem::create_directories(path);
        std::ofstream(path + "/file.bin.tmp", std::ios::binary) << std::string(kFileSize, 'x');
        return path;
    }();
    return folder;
}

std::string WindowsForm(const std::string& linuxPath)
{
    std::string path = "Z:" + linuxPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

LAUNCHER_FUZZ_TARGET(DownloadIndex)
{
    DownloadOptions options;
    options.targetFilePath = WindowsForm(Folder() + "/file.bin");
    options.verboseOutput = [](const std::string&) {};
    options.errorOutput = [](const std::string&) {};
    std::string tmpPathJson = Replaced(options.targetFilePath + ".tmp", "\\", "\\\\");
    std::ofstream(Folder() + "/file.bin.efdindex", std::ios::binary | std::ios::trunc)
        << Replaced(FuzzText(data, size), "@TMP@", tmpPathJson);

    auto loaded = std::make_shared<SliceManager>(&options, "");
    if (loaded->LoadIndex(kFileSize, "") != SUCCESSED) return;
    FUZZ_CHECK(loaded->WriteIndex());
    auto again = std::make_shared<SliceManager>(&options, "");
    FUZZ_CHECK(again->LoadIndex(kFileSize, "") == SUCCESSED);
    FUZZ_CHECK(again->Slices().size() == loaded->Slices().size());
    for (size_t i = 0; i < loaded->Slices().size(); ++i) {
        const Slice& a = *loaded->Slices()[i];
        const Slice& b = *again->Slices()[i];
        FUZZ_CHECK(a.begin == b.begin && a.end == b.end && a.Written() == b.Written());
    }
    loaded->Reset();
    again->Reset();
}
