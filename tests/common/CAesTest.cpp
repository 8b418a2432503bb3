#include "CAes.h"
#include "CProgramSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const std::string kTestKey = "Wr3n!ow-Test#Key";

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string ToUpperHex(const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

std::string Padded(const std::string& plain)
{
    size_t pad = 16 - plain.size() % 16;
    return plain + std::string(pad, "0123456789ABCDEF"[pad - 1]);
}

std::string EncryptWith(const std::string& key, const std::string& plain)
{
    CAes aes(key);
    std::string out;
    EXPECT_TRUE(aes.Encrypt(out, plain));
    return out;
}

std::string DecryptWith(const std::string& key, const std::string& hex)
{
    CAes aes(key);
    std::string out;
    EXPECT_TRUE(aes.Decrypt(hex, out));
    return out;
}

// Texts of every length whose bytes cover ASCII, UTF-8 and the pad characters themselves.
std::string SampleText(size_t length, std::mt19937& random)
{
    static const std::string kPool = "0123456789ABCDEFabcdef xyz/\\:-_\xc3\xa9\xe4\xb8\xad";
    std::string text;
    for (size_t i = 0; i < length; ++i) text += kPool[random() % kPool.size()];
    return text;
}

// The program settings' key for the duration of a test, restored afterwards.
class CAesTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = CProgramSettings::Instance().Get(kAesKeySetting, ""); }
    void TearDown() override { CProgramSettings::Instance().Set(kAesKeySetting, m_saved); }
    std::string m_saved;
};

// Runs the openssl program on input and returns what it wrote.
std::string RunOpenSslEcb(const std::string& keyHex, const std::string& input)
{
    char pattern[] = "/tmp/caes-openssl-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string in = dir + "/in", out = dir + "/out";
    std::ofstream(in, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
    std::vector<std::string> args = {"openssl", "enc", "-aes-128-ecb", "-nopad", "-K", keyHex, "-in", in, "-out", out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "openssl", nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    std::ifstream result(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "openssl status " << status;
    return bytes;
}

} // namespace

TEST_F(CAesTest, PassesTheFips197Vectors)
{
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
        size_t kept; // the last byte of a lone block counts as its pad
    } vectors[] = {
        // Appendix B (cipher example) and appendix C.1 (AES-128).
        {"2B7E151628AED2A6ABF7158809CF4F3C", "3243F6A8885A308D313198A2E0370734", "3925841D02DC09FBDC118597196A0B32",
         11},
        {"000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF", "69C4E0D86A7B0430D8CDB78070B4C55A",
         16},
    };
    for (const Vector& v : vectors) {
        std::string key = FromHex(v.key);
        // A 16-byte text is one block of its own bytes, followed by a block of padding.
        std::string hex = EncryptWith(key, FromHex(v.plain));
        ASSERT_EQ(hex.size(), 64u);
        EXPECT_EQ(hex.substr(0, 32), v.cipher);
        // Deciphered alone, the block loses as many bytes as its last byte says:
        // 0x34 is '4' (five pad bytes), 0xFF no pad character.
        EXPECT_EQ(DecryptWith(key, v.cipher), FromHex(v.plain).substr(0, v.kept));
    }
}

TEST_F(CAesTest, EqualsOpenSslOnThePaddedTextForLengthsUpTo100)
{
    std::mt19937 random(197);
    std::string allPadded, allOurs;
    std::vector<std::string> ours;
    for (size_t length = 0; length <= 100; ++length) {
        std::string plain = SampleText(length, random);
        allPadded += Padded(plain);
        ours.push_back(EncryptWith(kTestKey, plain));
        allOurs += ours.back();
    }
    // ECB enciphers each block alone, so one run over all texts serves every length.
    std::string theirs = ToUpperHex(RunOpenSslEcb(ToUpperHex(kTestKey), allPadded));
    ASSERT_EQ(theirs.size(), allOurs.size());
    size_t at = 0;
    for (size_t length = 0; length <= 100; ++length) {
        EXPECT_EQ(ours[length], theirs.substr(at, ours[length].size())) << "length " << length;
        at += ours[length].size();
    }
}

TEST_F(CAesTest, DecryptGivesBackEveryPlaintextUpTo100Bytes)
{
    std::mt19937 random(1104);
    CAes aes(kTestKey);
    for (size_t length = 0; length <= 100; ++length) {
        std::string plain = SampleText(length, random);
        std::string hex, back;
        ASSERT_TRUE(aes.Encrypt(hex, plain));
        EXPECT_EQ(hex.size(), 2 * (length + 16 - length % 16));
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        ASSERT_TRUE(aes.Decrypt(hex, back));
        EXPECT_EQ(back, plain) << "length " << length;
    }
}

TEST_F(CAesTest, PaddingEdgeCases)
{
    std::string empty = EncryptWith(kTestKey, "");
    std::string sixteen = EncryptWith(kTestKey, "0123456789abcdef");
    std::string two = EncryptWith(kTestKey, "2");
    std::string allF = EncryptWith(kTestKey, std::string(16, 'F'));
    std::string twoPadded = EncryptWith(kTestKey, "2" + std::string(15, 'E'));

    // An empty text is one block of sixteen 'F'.
    EXPECT_EQ(empty.size(), 32u);
    EXPECT_EQ(empty, allF.substr(0, 32));
    // Whole blocks still get a full block of padding.
    EXPECT_EQ(sixteen.size(), 64u);
    EXPECT_EQ(sixteen.substr(32), empty);
    // One character takes fifteen 'E'.
    EXPECT_EQ(two.size(), 32u);
    EXPECT_EQ(two, twoPadded.substr(0, 32));
}

TEST_F(CAesTest, EncryptAndDecryptAppendToTheirOutput)
{
    CAes aes(kTestKey);
    std::string out = "kept:";
    ASSERT_TRUE(aes.Encrypt(out, "first"));
    ASSERT_TRUE(aes.Encrypt(out, "second text"));
    EXPECT_EQ(out, "kept:" + EncryptWith(kTestKey, "first") + EncryptWith(kTestKey, "second text"));

    std::string plain = "kept:";
    ASSERT_TRUE(aes.Decrypt(EncryptWith(kTestKey, "value"), plain));
    EXPECT_EQ(plain, "kept:value");
}

TEST_F(CAesTest, MalformedHexDecodesWithoutFailing)
{
    std::string hex = EncryptWith(kTestKey, "D:\\Games\\dump.dmp");
    std::string lower = hex;
    for (char& c : lower) c = static_cast<char>(tolower(c));
    ASSERT_NE(lower, hex);
    EXPECT_NE(DecryptWith(kTestKey, lower), "D:\\Games\\dump.dmp");

    // An odd last digit is ignored.
    EXPECT_EQ(DecryptWith(kTestKey, hex + "7"), "D:\\Games\\dump.dmp");
    // 10 bytes make no block.
    EXPECT_EQ(DecryptWith(kTestKey, hex.substr(0, 20)), "");
    EXPECT_EQ(DecryptWith(kTestKey, ""), "");
}

TEST_F(CAesTest, ThirtyOneDigitsFormOneBlockWithTheSpareZeroByte)
{
    // Find a text whose cipher block ends in a zero byte, so that the block can be
    // written with 30 digits and completed by the zero that decoding adds.
    std::mt19937 random(31);
    CAes aes(kTestKey);
    for (int attempt = 0; attempt < 20000; ++attempt) {
        std::string plain = SampleText(15, random) + "0"; // '0' counts one pad byte
        std::string hex;
        ASSERT_TRUE(aes.Encrypt(hex, plain));
        if (hex.compare(30, 2, "00") != 0) continue;
        std::string back;
        ASSERT_TRUE(aes.Decrypt(hex.substr(0, 30) + "9", back));
        EXPECT_EQ(back, plain.substr(0, 15));
        return;
    }
    FAIL() << "no block ending in a zero byte found";
}

TEST_F(CAesTest, HexToBytesTable)
{
    struct Case {
        const char* hex;
        int count;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"00FF7A10", 4, {0x00, 0xFF, 0x7A, 0x10}},
        {"ff", 1, {0x00}},         // lower case ends the byte at once
        {"1f", 1, {0x01}},         // ... or after the digits before it
        {"f1AB", 2, {0x00, 0xAB}}, // the next byte starts at the next pair
        {"G0", 1, {0x00}},
        {"9Z", 1, {0x09}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out(c.bytes.size(), 0xEE);
        HexToBytes(c.hex, out.data(), c.count);
        EXPECT_EQ(out, c.bytes) << c.hex;
    }
}

TEST_F(CAesTest, BlockToHexIsUpperCaseHighNibbleFirst)
{
    const unsigned char block[16] = {0x00, 0x01, 0xAB, 0xCD, 0xEF, 0x10, 0x9F, 0xF9,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7E, 0xFF};
    EXPECT_EQ(BlockToHex(block), "0001ABCDEF109FF90000000000007EFF");
}

TEST_F(CAesTest, UsesTheKeyOfTheProgramSettings)
{
    CProgramSettings::Instance().Set(kAesKeySetting, kTestKey);
    CAes aes;
    EXPECT_TRUE(aes.HasKey());
    std::string out;
    ASSERT_TRUE(aes.Encrypt(out, "dump path"));
    EXPECT_EQ(out, EncryptWith(kTestKey, "dump path"));
    EXPECT_EQ(AesEncryptHex("dump path"), out);
}

TEST_F(CAesTest, RefusesToWorkWithoutAValidKey)
{
    const std::string invalidKeys[] = {"", "fifteen-chars!!", "seventeen-chars!!",
                                       "sixteen\x01"
                                       "chars!!!",
                                       "sixteen-chars-\xc3\xa9"};
    for (const std::string& key : invalidKeys) {
        CProgramSettings::Instance().Set(kAesKeySetting, key);
        CAes aes;
        EXPECT_FALSE(aes.HasKey()) << key;
        std::string out = "kept";
        EXPECT_FALSE(aes.Encrypt(out, "secret"));
        EXPECT_FALSE(aes.Decrypt(EncryptWith(kTestKey, "secret"), out));
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(AesEncryptHex("secret"), "");
    }
    EXPECT_FALSE(CAes(std::string(15, 'k')).HasKey());
}

TEST_F(CAesTest, KeySettingRuleTakesSixteenPrintableAsciiCharacters)
{
    struct Case {
        std::string key;
        bool valid;
    } cases[] = {
        {kTestKey, true},
        {" ~ printable 16 ", true}, // blank and tilde are the ends of the range
        {std::string(15, 'k') + "\x7f", false},
        {std::string(15, 'k') + "\x1f", false},
        {std::string(15, 'k'), false},
        {std::string(17, 'k'), false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidAesKeySetting(c.key), c.valid) << c.key;
        CProgramSettings::Instance().Set(kAesKeySetting, c.key);
        EXPECT_EQ(CAes().HasKey(), c.valid) << c.key;
    }
    // A key given directly needs only its 16 bytes, as the FIPS-197 keys show.
    EXPECT_TRUE(CAes(std::string(16, '\0')).HasKey());
}
