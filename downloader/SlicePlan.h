#pragma once
#include <vector>

namespace DOWNLOADER {

// One range of a fresh plan; end -1 runs to the end of the file.
struct SliceRange {
    int index;
    long long begin;
    long long end;
};

// Cuts a file into slices by the slice policy and its value. A file of unknown
// size (-1), or one whose server takes no ranges, is one open-ended slice.
// The last slice is always open-ended; a policy that yields no slice length
// gives an empty plan.
std::vector<SliceRange> CutSlicePlan(long long fileSize, bool acceptRanges, int policy, long long value);

} // namespace DOWNLOADER
