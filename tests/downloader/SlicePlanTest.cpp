/*
 * Checks CutSlicePlan against a table of file sizes, range support, policies and values, comparing
 * each returned slice's index, begin and end. An end of -1 marks the open last slice, which runs
 * to the file's end. An empty plan is the expected answer for refused inputs.
 */
#include <vector>

#include <gtest/gtest.h>

#include "SlicePlan.h"

using namespace DOWNLOADER;

namespace {

struct PlanCase {
    const char* name;
    long long fileSize;
    bool acceptRanges;
    int policy;
    long long value;
    std::vector<SliceRange> plan;
};

const long long MiB = 1048576;

// Traced cases: fixed size 4 on 10 bytes gives 0-3, 4-7 and 8 to the end. Fixed count 3 on 10
// bytes cuts 3-byte pieces and leaves a fourth slice for byte 9. Auto stays whole up to 15 MiB and
// cuts 10 MiB pieces above it.
const PlanCase kPlans[] = {
    {"unknown size", -1, true, 0, 0, {{0, 0, -1}}},
    {"no ranges", 100, false, 2, 4, {{0, 0, -1}}},
    {"auto small", 1000, true, 0, 0, {{0, 0, -1}}},
    {"auto at 15 MiB", 15 * MiB, true, 0, 0, {{0, 0, -1}}},
    {"auto one byte over 15 MiB", 15 * MiB + 1, true, 0, 0, {{0, 0, 10 * MiB - 1}, {1, 10 * MiB, -1}}},
    {"auto 25 MiB", 25 * MiB, true, 0, 0, {{0, 0, 10 * MiB - 1}, {1, 10 * MiB, 20 * MiB - 1}, {2, 20 * MiB, -1}}},
    {"auto 20 MiB", 20 * MiB, true, 0, 0, {{0, 0, 10 * MiB - 1}, {1, 10 * MiB, -1}}},
    {"fixed size divides", 12, true, 1, 4, {{0, 0, 3}, {1, 4, 7}, {2, 8, -1}}},
    {"fixed size remainder", 10, true, 1, 4, {{0, 0, 3}, {1, 4, 7}, {2, 8, -1}}},
    {"fixed size larger than file", 10, true, 1, 100, {{0, 0, -1}}},
    {"fixed size one byte", 3, true, 1, 1, {{0, 0, 0}, {1, 1, 1}, {2, 2, -1}}},
    {"fixed size huge", 10, true, 1, 9223372036854775807LL, {{0, 0, -1}}},
    {"fixed size zero", 10, true, 1, 0, {}},
    {"fixed count 3 of 10", 10, true, 2, 3, {{0, 0, 2}, {1, 3, 5}, {2, 6, 8}, {3, 9, -1}}},
    {"fixed count 3 of 9", 9, true, 2, 3, {{0, 0, 2}, {1, 3, 5}, {2, 6, -1}}},
    {"fixed count 1", 9, true, 2, 1, {{0, 0, -1}}},
    {"fixed count equal to size", 3, true, 2, 3, {{0, 0, 0}, {1, 1, 1}, {2, 2, -1}}},
    {"fixed count above size", 3, true, 2, 4, {}},
    {"fixed count zero", 10, true, 2, 0, {}},
    {"fixed count negative", 10, true, 2, -2, {}},
    {"whole-file policy", 10, true, 3, 0, {}},
    {"unknown policy", 10, true, 7, 5, {}},
    {"empty file", 0, true, 0, 0, {}},
};

} // namespace

TEST(SlicePlan, CutsEveryPolicyAndBoundary)
{
    for (const PlanCase& c : kPlans) {
        std::vector<SliceRange> plan = CutSlicePlan(c.fileSize, c.acceptRanges, c.policy, c.value);
        // Stops this case on a size mismatch, since indexing plan[i] below would otherwise read
        // past the expected vector.
        ASSERT_EQ(plan.size(), c.plan.size()) << c.name;
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].index, c.plan[i].index) << c.name << " #" << i;
            EXPECT_EQ(plan[i].begin, c.plan[i].begin) << c.name << " #" << i;
            EXPECT_EQ(plan[i].end, c.plan[i].end) << c.name << " #" << i;
        }
    }
}
