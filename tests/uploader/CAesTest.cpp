#include "CAes.h"
#include "HexCipher.h"
#include "UploaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string kKey = "Kx7#pQ2!vR9$mW4z";

std::string Decrypted(const std::string& hex, const std::string& key = kKey)
{
    std::string out;
    CAes aes(key);
    EXPECT_TRUE(aes.Decrypt(hex, out));
    return out;
}

} // namespace

TEST(CAes, DecryptsTheStandardTestVector)
{
    // The AES-128 example vector of FIPS-197, appendix C.1. Its plain block ends in
    // 0xFF, which is no fill character, so all 16 bytes come out, the leading NUL too.
    const std::string key("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
    const std::string plain = Decrypted("69C4E0D86A7B0430D8CDB78070B4C55A", key);
    ASSERT_EQ(plain.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<unsigned char>(plain[i]), i * 0x11) << "byte " << i;
}

TEST(CAes, KeepsTheLaunchersKeyRule)
{
    // Only a 16-byte key keys the cipher; any other leaves the object without a key,
    // and deciphering then fails with the output untouched.
    const std::string hex = EncryptHex("Z:\\a.dmp", kKey);
    for (const std::string& key : {std::string(), kKey.substr(0, 15), kKey + "x"}) {
        CAes aes(key);
        EXPECT_FALSE(aes.HasKey()) << key;
        std::string out = "kept";
        EXPECT_FALSE(aes.Decrypt(hex, out)) << key;
        EXPECT_EQ(out, "kept") << key;
        EXPECT_EQ(DecryptHexString(hex, key), "") << key;
    }
    EXPECT_TRUE(CAes(kKey).HasKey());
}

TEST(CAes, RoundTripsEveryLengthUpTo100)
{
    std::string plain;
    for (size_t length = 0; length <= 100; ++length) {
        const std::string hex = EncryptHex(plain, kKey);
        EXPECT_EQ(hex.size(), 32 * (length / 16 + 1)) << "length " << length;
        EXPECT_EQ(Decrypted(hex), plain) << "length " << length;
        std::string ours;
        ASSERT_TRUE(CAes(kKey).Encrypt(ours, plain));
        EXPECT_EQ(ours, hex) << "length " << length;
        plain += static_cast<char>('a' + length % 26);
    }
    const std::string utf8 = "Z:\\游戏\\LauncherLog\\dump\\崩溃.dmp";
    EXPECT_EQ(Decrypted(EncryptHex(utf8, kKey)), utf8);
}

TEST(CAes, AppendsToWhatTheOutputHolds)
{
    std::string out = "kept:";
    CAes aes(kKey);
    aes.Decrypt(EncryptHex("one", kKey), out);
    aes.Decrypt(EncryptHex("two", kKey), out);
    EXPECT_EQ(out, "kept:onetwo");
}

TEST(CAes, ReadsMalformedHexAsTheLauncherDoes)
{
    const std::string hex = EncryptHex("2", kKey);
    std::string lower = hex;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower != hex) {
        EXPECT_NE(Decrypted(lower), "2") << "lower-case digits end a byte early";
    }

    // 31 digits: 15 bytes plus the buffer's zero byte make one block.
    EXPECT_EQ(Decrypted(hex.substr(0, 31)), Decrypted(hex.substr(0, 30) + "00"));
    // An odd last digit is ignored.
    EXPECT_EQ(Decrypted(hex + "7"), "2");
    // 20 digits: 10 bytes, no whole block, nothing.
    EXPECT_EQ(Decrypted(hex.substr(0, 20)), "");
    EXPECT_EQ(Decrypted(""), "");
}

TEST(CAes, HexToBytesStopsAByteAtAForeignCharacter)
{
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    HexToBytes("A1F.a0G7", out, 4);
    EXPECT_EQ(out[0], 0xA1);
    EXPECT_EQ(out[1], 0x0F); // 'F' then '.': the value so far
    EXPECT_EQ(out[2], 0x00); // 'a' ends the byte at once
    EXPECT_EQ(out[3], 0x00); // 'G' likewise
}

TEST(HexCipher, DecryptHexStringNeedsOneWholeBlock)
{
    EXPECT_EQ(DecryptHexString(EncryptHex("Z:\\a.dmp", kKey), kKey), "Z:\\a.dmp");
    EXPECT_EQ(DecryptHexString(EncryptHex("", kKey), kKey), "");
    EXPECT_EQ(DecryptHexString("0123456789ABCDEF0123456789ABCDE", kKey), "");
    EXPECT_EQ(DecryptHexString("2", kKey), "");
}

TEST(HexCipher, TryDecryptAcceptsOnlyWellFormedCipherText)
{
    std::string plain;
    EXPECT_TRUE(TryDecryptHexString(EncryptHex("2", kKey), kKey, plain));
    EXPECT_EQ(plain, "2");
    EXPECT_TRUE(TryDecryptHexString(EncryptHex("", kKey), kKey, plain));
    EXPECT_EQ(plain, "");

    const std::string good = EncryptHex("1", kKey);
    struct Case {
        const char* what;
        std::string hex;
    } cases[] = {
        {"the option's undeciphered default", "2"},
        {"empty", ""},
        {"not whole blocks", good.substr(0, 30)},
        {"foreign character", good.substr(0, 31) + "G"},
        {"plain text", std::string(32, 'Z')},
        {"another key", EncryptHex("1", "another-key-0123")},
        // A block of its own whose last byte claims fifteen fill bytes that are not there.
        {"inconsistent fill", EncryptHex("0123456789abcdeE", kKey).substr(0, 32)},
        {"NUL before the fill", EncryptHex(std::string("a\0b", 3), kKey)},
        {"NUL in an earlier block", EncryptHex(std::string("0123\0"
                                                           "56789abcdefgh",
                                                           18),
                                               kKey)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(TryDecryptHexString(c.hex, kKey, plain)) << c.what;
        EXPECT_EQ(plain, "") << c.what;
    }
}

TEST(HexCipher, KeySettingMustBeSixteenAsciiCharacters)
{
    EXPECT_TRUE(IsValidCipherKey(kKey));
    EXPECT_FALSE(IsValidCipherKey(""));
    EXPECT_FALSE(IsValidCipherKey("short"));
    EXPECT_FALSE(IsValidCipherKey(kKey + "x"));
    EXPECT_FALSE(IsValidCipherKey("\xE4\xB8\xAD"
                                  "0123456789abc"));
    EXPECT_FALSE(IsValidCipherKey("sixteen\x01"
                                  "chars!!!"));
    EXPECT_TRUE(IsValidCipherKey(" ~ printable 16 "));
}
