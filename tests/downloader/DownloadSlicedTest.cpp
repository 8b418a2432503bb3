/*
 * Checks fixed-slice runs end to end. The file must equal the served pattern, the temp and index
 * files must be gone, and the GETs must carry exactly the expected Range headers without asking
 * for a compressed answer.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "DownloadRunFixture.h"

using namespace DOWNLOADER;

TEST_F(DownloadRunTest, EightSlicesOf64MiBArriveByteIdentical)
{
    const size_t size = 64u << 20;
    std::string content = Pattern(size);
    Serve("/big.bin", content);
    ASSERT_EQ(m_downloader->setThreadNum(8), SUCCESSED);
    ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 8), SUCCESSED);

    EXPECT_EQ(Download(m_server->Url("/big.bin"), "big.bin"), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("big.bin") == content);
    EXPECT_FALSE(Exists("big.bin.tmp"));
    EXPECT_FALSE(Exists("big.bin.efdindex"));
    EXPECT_EQ(Count("HEAD", "/big.bin"), 1u);
    std::vector<std::string> ranges = Ranges("/big.bin");
    std::set<std::string> expected;
    // 64 MiB over 8 slices gives part = 8388608, so slice 0 asks for bytes=0-8388607 and slice 7,
    // the last, asks for the open-ended bytes=58720256-.
    const size_t part = size / 8;
    for (size_t i = 0; i < 8; ++i) {
        expected.insert("bytes=" + std::to_string(i * part) + "-" +
                        (i == 7 ? std::string() : std::to_string((i + 1) * part - 1)));
    }
    // The slices run in parallel, so their arrival order is not fixed and a set is compared; the
    // size check then catches a duplicated range that the set would hide.
    EXPECT_EQ(std::set<std::string>(ranges.begin(), ranges.end()), expected);
    EXPECT_EQ(ranges.size(), 8u);
    EXPECT_NE(Verbose().find("[downloader] All success!"), std::string::npos);
    EXPECT_EQ(m_downloader->state(), Stopped);
    EXPECT_EQ(m_downloader->originFileSize(), -1);
}

TEST_F(DownloadRunTest, RangedSlicesAskForTheStoredBytesNotACompressedAnswer)
{
    // A compressed answer to a range would put other bytes at the slice's offsets.
    std::string content = Pattern(90000);
    Serve("/plain.bin", content);
    ASSERT_EQ(m_downloader->setThreadNum(3), SUCCESSED);
    ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 3), SUCCESSED);

    EXPECT_EQ(Download(m_server->Url("/plain.bin"), "plain.bin"), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("plain.bin") == content);
    size_t ranged = 0;
    for (const auto& request : m_server->Requests()) {
        if (request.method != "GET" || !request.HasHeader("Range")) continue;
        ++ranged;
        EXPECT_FALSE(request.HasHeader("Accept-Encoding"))
            << request.Header("Range") << ": " << request.Header("Accept-Encoding");
    }
    // 90000 bytes in 3 fixed slices give three ranged GETs of 30000 bytes each, and each one was
    // checked above.
    EXPECT_EQ(ranged, 3u);
}
