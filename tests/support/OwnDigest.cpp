/*
 * Computes the tests' reference values with OpenSSL and plain formatting: MD5 as lower-case or
 * upper-case hex, and percent-encoding that keeps the unreserved characters. The upper-case form
 * is derived from the lower-case one.
 */
#include "OwnDigest.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>

namespace testsupport {

std::string OwnMd5Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // MD5 gives 16 bytes, so the hex string is 32 characters long.
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        // The three-character buffer holds two hex digits plus the NUL.
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::string OwnMd5HexUpper(const std::string& data)
{
    std::string hex = OwnMd5Hex(data);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

std::string OwnPercentEncode(const std::string& text)
{
    std::string out;
    char three[4];
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // The byte is unsigned, so space gives "%20" and 0xC3 gives "%C3" instead of a
            // sign-extended value.
            std::snprintf(three, sizeof three, "%%%02X", c);
            out += three;
        }
    }
    return out;
}

} // namespace testsupport
