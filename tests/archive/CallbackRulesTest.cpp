/*
 * Checks two archive helpers against fixed cases. IsUnsafeEntryPath gets relative, rooted, UNC,
 * drive and parent-component paths with either separator. ProgressPercent is checked at both ends,
 * beyond the total, with a zero total and with 64-bit values.
 */
#include <gtest/gtest.h>
#include "ArchiveProgress.h"
#include "CArchiveExtractCallback.h"

namespace {

TEST(IsUnsafeEntryPath, RefusesAbsolutePathsAndParentComponentsWithEitherSeparator)
{
    // Names that only contain dots, such as "..a" or "...", stay safe; only a whole ".." component
    // or a root, UNC or drive prefix marks a path unsafe.
    const struct {
        const wchar_t* path;
        bool unsafe;
    } cases[] = {
        {L"a/b.txt", false},  {L"a\\b.txt", false},         {L"..a/b..", false}, {L"a/./b", false},
        {L"...", false},      {L"[Content]", false},        {L"../x", true},     {L"..\\x", true},
        {L"a/../../x", true}, {L"a\\b\\..", true},          {L"..", true},       {L"/x", true},
        {L"\\x", true},       {L"\\\\srv\\share\\x", true}, {L"C:x", true},      {L"c:\\x", true},
        {L"Z:/x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUnsafeEntryPath(c.path), c.unsafe) << c.path;
}

TEST(ProgressPercent, RunsFromZeroTo100)
{
    EXPECT_EQ(ProgressPercent(0, 10), 0.0f);
    EXPECT_EQ(ProgressPercent(50, 200), 25.0f);
    EXPECT_EQ(ProgressPercent(200, 200), 100.0f);
    EXPECT_EQ(ProgressPercent(300, 200), 100.0f);
    EXPECT_EQ(ProgressPercent(0, 0), 100.0f);
    // 2^63 over 2^64 - 1 is just above one half, so FLOAT_EQ absorbs the rounding.
    EXPECT_FLOAT_EQ(ProgressPercent(1ull << 63, ~0ull), 50.0f);
}

} // namespace
