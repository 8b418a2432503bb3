/*
 * Checks CMD5 against the RFC 1321 suite and against OpenSSL's EVP MD5, for data fed whole or in
 * random pieces. HexDigest must be readable in the middle of a message, and Init must start a new
 * one. UpdateFile must read a stream in reads of kFileBlockSize and close it when done. It must
 * leave a stream that has already failed alone and stop at the stop flag. RecordingFileBuf
 * replaces an ifstream's buffer to record each read and, after a chosen read, sets the stop flag
 * as another thread would. Each test works in its own mkdtemp folder.
 */
#include "CMD5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Md5Vector {
    const char* text;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Md5Vector kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Feeds text to md5 in pieces of random sizes, empty pieces included.
void UpdateInRandomPieces(CMD5& md5, const std::string& text, std::mt19937& random)
{
    size_t at = 0;
    while (at < text.size()) {
        // Pieces of up to 70 bytes can span a 64-byte block, and zero-size pieces call Update with
        // nothing to add. An empty text never calls Update at all.
        size_t piece = std::uniform_int_distribution<size_t>(0, 70)(random);
        piece = std::min(piece, text.size() - at);
        md5.Update(text.data() + at, piece);
        at += piece;
    }
}

// MD5 of data from OpenSSL's one-shot digest, as lower-case hex.
std::string OpenSslMd5(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest returns 1 on success and sets size to 16 for MD5.
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr), 1);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string RandomBytes(size_t length, std::mt19937& random)
{
    std::string bytes(length, '\0');
    // Only the low 8 bits of each generator output are kept.
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// A scratch folder of its own for each test, removed with everything in it.
class CMD5Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/cmd5-test-XXXXXX";
        // mkdtemp fills in the X's of pattern in place and returns null on failure, which ends the
        // test in SetUp.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string WriteFile(const std::string& name, const std::string& content)
    {
        std::string path = m_dir + "/" + name;
        // The stream closes when this function returns, so the bytes are on disk before the caller
        // opens the path.
        std::ofstream out(path, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return path;
    }

    std::string m_dir;
};

// Reads a real file and records how many bytes every read asked for and got.
// It can set a CMD5's stop flag after a given read, as the window thread would.
class RecordingFileBuf : public std::filebuf {
public:
    // Each has one entry per xsgetn call, in order.
    std::vector<std::streamsize> asked;
    std::vector<std::streamsize> got;
    CMD5* stopAfterTarget = nullptr;
    // A 1-based read count, compared after the read has been recorded.
    size_t stopAfterRead = 0;

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override
    {
        // Reading and recording come before setting the flag, so the flag appears only once the
        // counted read has finished.
        std::streamsize result = std::filebuf::xsgetn(s, n);
        asked.push_back(n);
        got.push_back(result);
        if (stopAfterTarget != nullptr && got.size() == stopAfterRead) stopAfterTarget->SetStop(true);
        return result;
    }
};

} // namespace

TEST_F(CMD5Test, PassesTheRfc1321SuiteInOneUpdate)
{
    for (const Md5Vector& v : kRfc1321Suite) {
        CMD5 md5;
        md5.UpdateString(v.text);
        EXPECT_EQ(md5.HexDigest(), v.digest) << '"' << v.text << '"';
    }
}

TEST_F(CMD5Test, PassesTheRfc1321SuiteInRandomPieces)
{
    std::mt19937 random(1321);
    for (const Md5Vector& v : kRfc1321Suite) {
        for (int round = 0; round < 50; ++round) {
            CMD5 md5;
            UpdateInRandomPieces(md5, v.text, random);
            ASSERT_EQ(md5.HexDigest(), v.digest) << '"' << v.text << "\" round " << round;
        }
    }
}

// 55 bytes plus the 0x80 byte and the 8-byte length fill one 64-byte block, while 56 bytes need a
// second block. Lengths up to 300 cross that edge several times.
TEST_F(CMD5Test, MatchesOpenSslForEveryLengthAroundTheBlockEdges)
{
    // Lengths across the 55/56/64-byte padding edges, fed whole and in random pieces.
    std::mt19937 random(64);
    for (size_t length = 0; length <= 300; ++length) {
        std::string data = RandomBytes(length, random);
        const std::string expected = OpenSslMd5(data);
        CMD5 whole;
        whole.Update(data.data(), data.size());
        ASSERT_EQ(whole.HexDigest(), expected) << "length " << length;
        CMD5 pieces;
        UpdateInRandomPieces(pieces, data, random);
        ASSERT_EQ(pieces.HexDigest(), expected) << "length " << length;
    }
}

TEST_F(CMD5Test, InitStartsANewMessage)
{
    CMD5 md5;
    md5.UpdateString("something else first");
    md5.HexDigest();
    // The stop flag is set and a digest already taken, so Init must reset both.
    md5.SetStop(true);
    md5.Init();
    EXPECT_FALSE(md5.IsStopped());
    EXPECT_EQ(md5.HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
    md5.UpdateString("abc");
    EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(CMD5Test, HexDigestLeavesTheMessageOpen)
{
    CMD5 md5;
    md5.UpdateString("message ");
    std::string partial = md5.HexDigest();
    // The digest of the full "message digest" afterwards shows that the earlier calls did not
    // finalize the running state.
    EXPECT_EQ(md5.HexDigest(), partial);
    md5.UpdateString("digest");
    EXPECT_EQ(md5.HexDigest(), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST_F(CMD5Test, UpdateFileHashesTheWholeFileInBlockReads)
{
    const std::streamsize block = static_cast<std::streamsize>(CMD5::kFileBlockSize);
    std::mt19937 random(2500);
    // 2 blocks plus 452 bytes: two full reads, then a third read that asks for a whole block and
    // gets 452 bytes. No fourth read follows, because the short read ends the loop.
    std::string content = RandomBytes(2 * CMD5::kFileBlockSize + 452, random);
    std::string path = WriteFile("game.pak", content);
    const std::string expected = OpenSslMd5(content);

    std::ifstream stream(path, std::ios::binary);
    RecordingFileBuf reader;
    ASSERT_NE(reader.open(path, std::ios::in | std::ios::binary), nullptr);
    // ifstream hides the setter form of rdbuf, so the buffer is swapped through the std::istream
    // base.
    static_cast<std::istream&>(stream).rdbuf(&reader);
    CMD5 md5;
    md5.UpdateFile(stream);
    EXPECT_EQ(md5.HexDigest(), expected);
    EXPECT_EQ(reader.asked, (std::vector<std::streamsize>{block, block, block}));
    EXPECT_EQ(reader.got, (std::vector<std::streamsize>{block, block, 452}));
}

TEST_F(CMD5Test, UpdateFileMatchesOpenSslAcrossReadEdges)
{
    std::mt19937 random(1024);
    const size_t block = CMD5::kFileBlockSize;
    // The lengths cover an empty file, one byte, either side of a read block, whole blocks, and a
    // partial last block.
    for (size_t length :
         {size_t(0), size_t(1), size_t(1024), block - 1, block, block + 1, 2 * block, 3 * block + 70001}) {
        std::string content = RandomBytes(length, random);
        std::string path = WriteFile("f" + std::to_string(length), content);
        const std::string expected = OpenSslMd5(content);
        std::ifstream stream(path, std::ios::binary);
        CMD5 md5;
        md5.UpdateFile(stream);
        EXPECT_EQ(md5.HexDigest(), expected) << "length " << length;
        // The stream is closed after a complete read, even one of an empty file.
        EXPECT_FALSE(stream.is_open());
        EXPECT_FALSE(md5.IsStopped());
    }
}

TEST_F(CMD5Test, UpdateFileAddsNothingFromAFailedStream)
{
    // The file does not exist, so the stream is failed from the start.
    std::ifstream missing(m_dir + "/missing.pak", std::ios::binary);
    CMD5 md5;
    md5.UpdateString("abc");
    md5.UpdateFile(missing);
    EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");

    // An open stream in a failed state is neither read nor closed.
    std::ifstream failed(WriteFile("data.pak", "xyz"), std::ios::binary);
    // The stream is open, but its failbit makes UpdateFile skip it.
    failed.setstate(std::ios::failbit);
    md5.UpdateFile(failed);
    EXPECT_TRUE(failed.is_open());
    EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(CMD5Test, StopFlagSetBeforehandReadsNothingAndClosesTheStream)
{
    std::string path = WriteFile("game.pak", std::string(5000, 'x'));
    std::ifstream stream(path, std::ios::binary);
    RecordingFileBuf reader;
    ASSERT_NE(reader.open(path, std::ios::in | std::ios::binary), nullptr);
    static_cast<std::istream&>(stream).rdbuf(&reader);
    CMD5 md5;
    // With the flag already set, UpdateFile makes no read, keeps the flag set, and leaves the
    // empty-message digest.
    md5.SetStop(true);
    md5.UpdateFile(stream);
    EXPECT_TRUE(reader.got.empty());
    EXPECT_TRUE(md5.IsStopped());
    EXPECT_EQ(md5.HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");

    std::ifstream plain(path, std::ios::binary);
    // The stream is closed even though nothing was read.
    md5.UpdateFile(plain);
    EXPECT_FALSE(plain.is_open());
    EXPECT_EQ(md5.HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(CMD5Test, StopFlagSetDuringTheHashEndsAfterTheCurrentRead)
{
    std::mt19937 random(7);
    std::string content = RandomBytes(5 * CMD5::kFileBlockSize, random);
    std::string path = WriteFile("game.pak", content);
    std::ifstream stream(path, std::ios::binary);
    RecordingFileBuf reader;
    ASSERT_NE(reader.open(path, std::ios::in | std::ios::binary), nullptr);
    static_cast<std::istream&>(stream).rdbuf(&reader);
    CMD5 md5;
    reader.stopAfterTarget = &md5;
    // The stop is set at the end of the second read, so only the first two blocks are hashed and
    // no third read is made.
    reader.stopAfterRead = 2;
    md5.UpdateFile(stream);
    EXPECT_EQ(reader.got.size(), 2u);
    EXPECT_TRUE(md5.IsStopped());
    EXPECT_EQ(md5.HexDigest(), OpenSslMd5(content.substr(0, 2 * CMD5::kFileBlockSize)));
}
