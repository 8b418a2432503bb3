// Replays every file of each linked target's corpus (the seeds and every input that
// once failed) through the target's entry, so the targets keep compiling and old
// failures stay fixed.
#include "FuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class FuzzReplay : public testing::TestWithParam<FuzzTargetInfo> {};

std::vector<fs::path> CorpusFiles(const std::string& target)
{
    std::vector<fs::path> files;
    fs::path folder = fs::path(FUZZ_CORPUS_DIR) / target;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST_P(FuzzReplay, EveryCorpusInputRunsThroughTheTarget)
{
    const FuzzTargetInfo& target = GetParam();
    std::vector<fs::path> files = CorpusFiles(target.name);
    ASSERT_FALSE(files.empty()) << "no corpus for " << target.name << " in " << FUZZ_CORPUS_DIR;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        target.entry(bytes.data(), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(FuzzTargets()),
                         [](const testing::TestParamInfo<FuzzTargetInfo>& info) {
                             return std::string(info.param.name);
                         });
