/*
 * Tests the digest and Base64 helpers. Md5Hex writes a lowercase hex digest into an output string,
 * and Sha256Base64 gives the SHA-256 digest in standard Base64. Base64Decode reads standard
 * Base64, and Base64UrlToBase64 maps the URL-safe alphabet back and restores the padding. A local
 * encoder built on OpenSSL's EVP_EncodeBlock supplies known-good Base64 for the round trips, which
 * use random bytes from fixed seeds so every run repeats.
 */
#include "DigestUtil.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string EncodeBase64(const std::string& bytes)
{
    // EVP_EncodeBlock writes 4 characters for each started group of 3 bytes, plus a terminating
    // NUL; for 4 bytes that is 4*2+1=9 slots, of which the returned length counts 8.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
    // Only the returned length is kept, which drops the NUL.
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(length));
}

} // namespace

TEST(DigestUtil, Md5HexGivesLowerCaseRfc1321Digests)
{
    struct Case {
        std::string data;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty string checks that Md5Hex replaces the output rather than
        // appending to it.
        std::string out = "left over";
        Md5Hex(c.data, out);
        EXPECT_EQ(out, c.digest) << c.data;
    }
}

TEST(DigestUtil, Sha256Base64MatchesKnownDigests)
{
    EXPECT_EQ(Sha256Base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    EXPECT_EQ(Sha256Base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

TEST(DigestUtil, Sha256Base64IsAlways44CharactersEndingInOnePad)
{
    std::mt19937 random(256);
    // A SHA-256 digest is 32 bytes, so its encoding has 11 groups of 4, or 44 characters, and the
    // 2 bytes left in the last group give exactly one = pad; the input length must not change
    // this.
    for (size_t length : {1u, 31u, 64u, 1000u, 100000u}) {
        std::string data(length, '\0');
        for (char& c : data) c = static_cast<char>(random());
        std::string text = Sha256Base64(data);
        ASSERT_EQ(text.size(), 44u) << "length " << length;
        EXPECT_EQ(text[43], '=');
        EXPECT_NE(text[42], '=');
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

TEST(DigestUtil, Base64DecodeTable)
{
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"YWJj", "abc"},
        {"YWJjZA==", "abcd"},
        {"YWJjZGU=", "abcde"},
        {"AGEA/w==", std::string("\0a\0\xff", 4)},
        {"+/+/", "\xfb\xff\xbf"},
        {"YWJjZA", "abc"}, // a text that stops early keeps what was decoded
    };
    for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(DigestUtil, Base64DecodeRoundTripsLongBinaryText)
{
    std::mt19937 random(4648);
    for (size_t length : {1u, 2u, 3u, 47u, 48u, 49u, 4096u, 50000u}) {
        std::string bytes(length, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        // Lengths 1 to 3 and 47 to 49 step across the 3-byte group boundary, so the encodings end
        // with zero, one or two pads.
        EXPECT_EQ(Base64Decode(EncodeBase64(bytes)), bytes) << "length " << length;
    }
}

TEST(DigestUtil, Base64DecodeOfTextThatIsNotBase64IsEmpty)
{
    // Text made only of characters outside the alphabet decodes to nothing rather than to partial
    // bytes.
    EXPECT_EQ(Base64Decode("!!!!"), "");
    EXPECT_EQ(Base64Decode("@@@@@@@@"), "");
}

TEST(DigestUtil, Base64UrlToBase64Table)
{
    struct Case {
        const char* text;
        const char* base64;
    } cases[] = {
        {"abc-_d", "abc+/d=="}, {"", ""},         {"a", "a==="},    {"ab", "ab=="},
        {"abc", "abc="},        {"abcd", "abcd"}, {"--__", "++//"}, {"YWJjZA==", "YWJjZA=="},
    };
    // Dashes and underscores become + and /, and = signs are added until the length is a multiple
    // of 4, so a becomes a===; text that is already padded stays as it is.
    for (const Case& c : cases) EXPECT_EQ(Base64UrlToBase64(c.text), c.base64) << c.text;
}

TEST(DigestUtil, Base64UrlTextDecodesAfterConversion)
{
    std::string bytes = "\xfb\xff\xbf\x01";
    std::string url = EncodeBase64(bytes);
    // The loop and the pad removal turn standard Base64 into the URL-safe form, so the conversion
    // must undo both before Base64Decode can recover the bytes.
    for (char& c : url) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!url.empty() && url.back() == '=') url.pop_back();
    EXPECT_EQ(Base64Decode(Base64UrlToBase64(url)), bytes);
}
