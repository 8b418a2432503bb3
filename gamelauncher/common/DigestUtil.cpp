/*
 * Wraps one-shot hashing and Base64 conversion. MD5 goes through the CMD5 class; SHA-256 and
 * Base64 go through OpenSSL, with a base64 filter BIO pushed onto a memory BIO. Each function
 * builds and frees its own BIO chain, so calls share nothing.
 */
#include "DigestUtil.h"

#include "CMD5.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <vector>

void Md5Hex(const std::string& data, std::string& out)
{
    CMD5 md5;
    md5.UpdateString(data);
    out = md5.HexDigest();
}

std::string Sha256Base64(std::string data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // The 32-byte digest encodes to 44 characters: 11 groups of 4, the last padded with one '='.
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);

    BIO* base64 = BIO_new(BIO_f_base64());
    BIO* memory = BIO_new(BIO_s_mem());
    // If only one BIO was made, it is freed; BIO_free ignores null.
    if (base64 == nullptr || memory == nullptr) {
        BIO_free(base64);
        BIO_free(memory);
        return std::string();
    }
    BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
    BIO* chain = BIO_push(base64, memory);
    std::string result;
    // The filter holds back the last incomplete group until BIO_flush writes it with padding;
    // reading the memory BIO before the flush would lose the tail.
    if (BIO_write(chain, digest, sizeof(digest)) == static_cast<int>(sizeof(digest)) && BIO_flush(chain) == 1) {
        BUF_MEM* buffer = nullptr;
        BIO_get_mem_ptr(memory, &buffer);
        if (buffer != nullptr) result.assign(buffer->data, buffer->length);
    }
    // Frees both BIOs, including the memory buffer that result has already been copied from.
    BIO_free_all(chain);
    return result;
}

std::string Base64Decode(const std::string& text)
{
    if (text.empty()) return std::string();
    BIO* memory = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    BIO* base64 = BIO_new(BIO_f_base64());
    if (memory == nullptr || base64 == nullptr) {
        BIO_free(memory);
        BIO_free(base64);
        return std::string();
    }
    BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
    BIO* chain = BIO_push(base64, memory);
    // Decoded bytes never outnumber their Base64 text, so a buffer of the text's size holds one
    // read.
    std::vector<char> buffer(text.size());
    int got = BIO_read(chain, buffer.data(), static_cast<int>(buffer.size()));
    BIO_free_all(chain);
    if (got <= 0) return std::string();
    return std::string(buffer.data(), static_cast<size_t>(got));
}

std::string Base64UrlToBase64(const std::string& text)
{
    // '-' becomes '+' and '_' becomes '/', then '=' is added until the length is a multiple of 4:
    // "YWI" becomes "YWI=".
    std::string result = text;
    for (char& c : result) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    while (result.size() % 4 != 0) result += '=';
    return result;
}
