/*
 * Cuts a file of known size into consecutive inclusive byte ranges of one length chosen by the
 * policy, with the last range open-ended.
 */
#include "SlicePlan.h"

#include "DownloaderTypes.h"

namespace DOWNLOADER {

namespace {
const long long kSingleSliceLimit = 15728640;
const long long kAutoSliceSize = 10485760;

long long SliceLength(long long fileSize, int policy, long long value)
{
    switch (policy) {
    case Auto:
        return fileSize <= kSingleSliceLimit ? fileSize : kAutoSliceSize;
    case FixedSliceSize:
        return value;
    case FixedSliceNum:
        // Fewer bytes than slices gives length 0 and so an empty plan.
        return value <= 0 ? 0 : fileSize / value;
    default:
        return 0;
    }
}
} // namespace

std::vector<SliceRange> CutSlicePlan(long long fileSize, bool acceptRanges, int policy, long long value)
{
    std::vector<SliceRange> plan;
    if (fileSize == -1 || !acceptRanges) {
        plan.push_back({0, 0, -1});
        return plan;
    }
    long long length = SliceLength(fileSize, policy, value);
    // An unknown policy or a zero size also ends here with an empty plan.
    if (length <= 0) {
        return plan;
    }
    long long begin = 0;
    for (int index = 0;; ++index) {
        // A length near the type's limit must not overflow past the file's end.
        long long end = length > fileSize - begin ? fileSize - 1 : begin + length - 1;
        // With 9 bytes and FixedSliceNum 3, the length is 3 and the ranges are 0-2, 3-5 and an
        // open one from 6.
        bool last = end == fileSize - 1 || (policy == FixedSliceNum && index == value);
        if (last) {
            plan.push_back({index, begin, -1});
            return plan;
        }
        plan.push_back({index, begin, end});
        begin = end + 1;
    }
}

} // namespace DOWNLOADER
