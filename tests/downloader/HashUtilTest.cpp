/*
 * Checks the hash helpers against fixed digests. Each vector is written to a sandbox file and then
 * hashed twice through the per-type lookup functions: once by path and once from an open stream.
 * Both results must equal the expected text. Other tests show that a failing source leaves the
 * output string untouched, and that a stop signal is only checked after a block has been read.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "DownloaderSandbox.h"
#include "HashUtil.h"

using namespace DOWNLOADER;

// Fixture that gives each test a DownloaderSandbox, which supplies the WriteAll, Win and Linux
// helpers used below.
class HashUtil : public DownloaderSandbox {};

namespace {
struct Vector {
    const char* name;
    std::string input;
    const char* md5;
    const char* crc32;
    const char* sha1;
    const char* sha256;
};

// The digest columns run md5, crc32, sha1, sha256. That order is also the type number 0 to 3 that
// the test passes to FileHashOfType and StreamHashOfType.
const Vector kVectors[] = {
    {"empty", "", "d41d8cd98f00b204e9800998ecf8427e", "00000000", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72", "352441c2", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"million a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "dc25bfbc",
     "34aa973cd4c4daa4f61eeb2bdbad27316534016f", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};
} // namespace

TEST_F(HashUtil, FileAndStreamFunctionsGiveTheStandardDigests)
{
    for (const Vector& v : kVectors) {
        WriteAll("v.bin", v.input);
        const char* expected[4] = {v.md5, v.crc32, v.sha1, v.sha256};
        for (int type = 0; type < 4; ++type) {
            std::string fromFile;
            // Win gives the path the helpers take, and Linux gives the same sandbox file as a path
            // that fopen can open.
            EXPECT_EQ(FileHashOfType(type)(Win("v.bin"), nullptr, fromFile), SUCCESSED);
            EXPECT_EQ(fromFile, expected[type]) << v.name << " type " << type;
            FILE* stream = fopen(Linux("v.bin").c_str(), "rb");
            ASSERT_NE(stream, nullptr);
            // A stream left at its end is still hashed from its start.
            fseek(stream, 0, SEEK_END);
            std::string fromStream;
            EXPECT_EQ(StreamHashOfType(type)(stream, nullptr, fromStream), SUCCESSED);
            EXPECT_EQ(fromStream, expected[type]) << v.name << " type " << type;
            fclose(stream);
        }
    }
    // The lookups give nullptr for numbers outside 0 to 3, here 4 and -1.
    EXPECT_EQ(StreamHashOfType(4), nullptr);
    EXPECT_EQ(FileHashOfType(-1), nullptr);
}

TEST_F(HashUtil, Crc32MatchesZlibsCheckValue)
{
    WriteAll("p.txt", "The quick brown fox jumps over the lazy dog");
    std::string crc;
    ASSERT_EQ(Crc32OfFile(Win("p.txt"), nullptr, crc), SUCCESSED);
    EXPECT_EQ(crc, "414fa339");
}

TEST_F(HashUtil, UnreadableSourcesFail)
{
    // On failure the output keeps its previous value, so a caller's old hash is not overwritten.
    std::string hash = "kept";
    EXPECT_EQ(Md5OfFile(Win("missing.bin"), nullptr, hash), CALCULATE_HASH_FAILED);
    EXPECT_EQ(Sha256OfStream(nullptr, nullptr, hash), CALCULATE_HASH_FAILED);
    EXPECT_EQ(hash, "kept");
}

TEST_F(HashUtil, StopIsSeenAfterTheFirstBlock)
{
    WriteAll("big.bin", std::string(5000, 'z'));
    WriteAll("empty.bin", "");
    RunningOptions run(Win("x"));
    std::string hash;
    EXPECT_EQ(Md5OfFile(Win("big.bin"), &run.options, hash), SUCCESSED);
    // With finishedEvent set, the 5000-byte file is cancelled but the empty file still succeeds.
    // The stop is only looked at after a block has been read, and an empty file has none.
    run.options.finishedEvent.set();
    EXPECT_EQ(Md5OfFile(Win("big.bin"), &run.options, hash), CANCELED);
    EXPECT_EQ(Md5OfFile(Win("empty.bin"), &run.options, hash), SUCCESSED);
    run.options.finishedEvent.unset();
    // An Event made with true counts as already set here. An outside stopEvent cancels file and
    // stream hashing just as finishedEvent does.
    Event stop(true);
    run.options.stopEvent = &stop;
    EXPECT_EQ(Sha1OfFile(Win("big.bin"), &run.options, hash), CANCELED);
    FILE* stream = fopen(Linux("big.bin").c_str(), "rb");
    EXPECT_EQ(Crc32OfStream(stream, &run.options, hash), CANCELED);
    fclose(stream);
}
