/*
 * Checks the signature on the launcher's version-check form. The form body is split into a map of
 * raw fields. Four of them are joined and percent-encoded, the shared secret is appended, and the
 * result is hashed with MD5; the lower-case hex of that hash must equal the sent sign. Hex turns
 * bytes into lower-case digits, both for the digest and for the random bytes that become a new
 * secret.
 */
#include "DemoVersionCheck.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>

namespace {

std::string Hex(const unsigned char* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// Percent-encodes byte by byte, so each byte of a multi-byte UTF-8 character gets its own escape:
// "1.0 b" gives "1.0%20b".
std::string Encode(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string Md5Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives "", which the check below treats as a mismatch.
    if (!EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr)) return std::string();
    return Hex(digest, length);
}

} // namespace

std::map<std::string, std::string> ReadPlainForm(const std::string& body)
{
    std::map<std::string, std::string> form;
    size_t start = 0;
    // The <= lets the last pair, after the final '&', be read. Empty pairs from "a&&b" or a
    // trailing '&' are skipped, so "a=1&b&a=2" gives a="1" and b="".
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (!pair.empty()) {
            if (equals == std::string::npos)
                form.emplace(pair, std::string());
            else
                form.emplace(pair.substr(0, equals), pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return form;
}

bool CheckVersionCheckSign(const std::map<std::string, std::string>& form, const std::string& secret, std::string& why)
{
    std::string joined;
    for (const char* key : {"downloader_key", "downloader_version", "game_id", "timestamp", "sign"}) {
        if (form.find(key) == form.end()) {
            why = std::string("the form has no ") + key;
            return false;
        }
    }
    // The four values are joined with no separator, so only their concatenation is signed.
    joined = form.at("downloader_key") + form.at("downloader_version") + form.at("game_id") + form.at("timestamp");
    const std::string expected = Md5Hex(Encode(joined) + secret);
    const std::string& sent = form.at("sign");
    // A sign of another length is refused before the compare, and CRYPTO_memcmp takes the same
    // time wherever the bytes differ. An upper-case sign fails, since expected is lower case.
    if (expected.empty() || sent.size() != expected.size() ||
        CRYPTO_memcmp(sent.data(), expected.data(), expected.size()) != 0) {
        why = "the sign does not match the form";
        return false;
    }
    return true;
}

std::string MakeDemoSignSecret()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
    return Hex(bytes, sizeof bytes);
}
