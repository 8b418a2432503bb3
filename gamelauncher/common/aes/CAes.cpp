/*
 * Implements the launcher's AES-128-ECB hex cipher on OpenSSL. CAes keeps one encrypting and one
 * decrypting context, both keyed once in the constructor. Encrypt pads, enciphers and writes hex;
 * Decrypt reads hex, deciphers and strips the pad. Both first check HasKey. BlockToHex and
 * HexToBytes form the hex layer for the two directions, and IsValidAesKeySetting checks the text
 * of a key setting.
 */
#include "CAes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// One keyed direction of AES-128-ECB. OpenSSL's own padding is off: the launcher's
// padding is added and removed here, so the cipher only ever sees whole blocks and
// keeps nothing between calls.
class CEcbCipher {
public:
    CEcbCipher() : m_context(EVP_CIPHER_CTX_new())
    {
        if (m_context == nullptr) throw std::bad_alloc();
    }
    ~CEcbCipher() { EVP_CIPHER_CTX_free(m_context); } // frees the key schedule wiped
    CEcbCipher(const CEcbCipher&) = delete;
    CEcbCipher& operator=(const CEcbCipher&) = delete;

    bool SetKey(const unsigned char key[16], bool encrypt)
    {
        return EVP_CipherInit_ex(m_context, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
               EVP_CIPHER_CTX_set_padding(m_context, 0) == 1;
    }

    // Runs length bytes (whole blocks) from in to out.
    bool Run(const unsigned char* in, size_t length, unsigned char* out)
    {
        // EVP counts in int, so a long text goes in pieces of whole blocks.
        const size_t kPiece = size_t(1) << 30;
        for (size_t at = 0; at < length; at += kPiece) {
            // kPiece is a multiple of 16, so every piece but the last is whole blocks, and the
            // last is whole whenever length is.
            const int count = static_cast<int>(std::min(kPiece, length - at));
            int written = 0;
            // With padding off and whole blocks, ECB writes exactly as many bytes as it reads; any
            // other count is treated as failure.
            if (EVP_CipherUpdate(m_context, out + at, &written, in + at, count) != 1 || written != count) return false;
        }
        return true;
    }

private:
    EVP_CIPHER_CTX* m_context;
};

} // namespace

// Holds both keyed directions; hasKey is true only when both accepted the key.
struct CAes::State {
    CEcbCipher encrypt;
    CEcbCipher decrypt;
    bool hasKey = false;
};

CAes::CAes(const std::string& key) : m_state(new State())
{
    if (key.size() != 16) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(key.data());
    // If the encrypting context rejects the key, the decrypting one is never keyed and hasKey
    // stays false.
    m_state->hasKey = m_state->encrypt.SetKey(bytes, true) && m_state->decrypt.SetKey(bytes, false);
}

CAes::~CAes() = default;

bool CAes::HasKey() const
{
    return m_state->hasKey;
}

bool CAes::Encrypt(std::string& out, std::string plain)
{
    if (!HasKey()) return false;
    // Example: a 5-byte text gets pad 11, eleven copies of 'A'. A 16-byte text gets a whole extra
    // block of sixteen 'F', so the pad is never empty and Decrypt can always read it from the last
    // byte.
    size_t pad = 16 - plain.size() % 16;
    plain.append(pad, "0123456789ABCDEF"[pad - 1]);
    std::vector<unsigned char> cipher(plain.size());
    if (!m_state->encrypt.Run(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), cipher.data()))
        return false;
    std::string hex;
    hex.reserve(cipher.size() * 2);
    for (size_t at = 0; at < cipher.size(); at += 16) hex += BlockToHex(cipher.data() + at);
    out += hex;
    return true;
}

bool CAes::Decrypt(std::string hex, std::string& out)
{
    if (!HasKey()) return false;
    // An odd trailing hex digit is ignored, and HexToBytes reads exactly 2 * n characters, all
    // inside the string.
    size_t n = hex.size() / 2;
    // One spare zero byte: a text one byte short of a block still forms that block.
    std::vector<unsigned char> bytes(n + 1, 0);
    HexToBytes(hex.c_str(), bytes.data(), static_cast<int>(n));
    // Example: n = 31 still gives 2 blocks by using the spare zero byte, while n = 30 gives 1
    // block and drops the remaining 14 bytes.
    size_t blocks = (n + 1) / 16;
    std::vector<unsigned char> plain(16 * blocks);
    if (!m_state->decrypt.Run(bytes.data(), plain.size(), plain.data())) return false;
    for (size_t b = 0; b < blocks; ++b) {
        const char* block = reinterpret_cast<const char*>(plain.data() + 16 * b);
        if (b + 1 < blocks) {
            // Blocks before the last stop at their first NUL byte, so a zero byte cuts that
            // block's contribution short.
            out.append(block, strnlen(block, 16));
            continue;
        }
        // Reads the pad count from the last byte: '0'-'9' give 1-10, and 'A'-'Z' or 'a'-'z' give
        // 11 onward. 'F' gives 16 and drops the whole block. Any other byte gives 0 and keeps all
        // 16 bytes.
        unsigned char last = static_cast<unsigned char>(block[15]);
        int padCount = 0;
        if (last >= '0' && last <= '9')
            padCount = last - '0' + 1;
        else if (last >= 'A' && last <= 'Z')
            padCount = last - 'A' + 11;
        else if (last >= 'a' && last <= 'z')
            padCount = last - 'a' + 11;
        // A count of 16 or more, such as 'Z' (36), appends nothing from this block.
        if (padCount < 16) out.append(block, static_cast<size_t>(16 - padCount));
    }
    return true;
}

bool IsValidAesKeySetting(const std::string& key)
{
    if (key.size() != 16) return false;
    for (char c : key) {
        // Printable ASCII only: space through '~'.
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

std::string BlockToHex(const unsigned char block[16])
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        // High nibble first, so the byte 0xA5 becomes "A5".
        out[i * 2] = kHex[block[i] >> 4];
        out[i * 2 + 1] = kHex[block[i] & 15];
    }
    return out;
}

void HexToBytes(const char* hex, unsigned char* out, int count)
{
    for (int i = 0; i < count; ++i) {
        unsigned int value = 0;
        for (int j = 0; j < 2; ++j) {
            char c = hex[2 * i + j];
            if (c >= '0' && c <= '9')
                value = value * 16 + static_cast<unsigned int>(c - '0');
            else if (c >= 'A' && c <= 'F')
                value = value * 16 + static_cast<unsigned int>(c - 'A' + 10);
            else
                break;
        }
        out[i] = static_cast<unsigned char>(value);
    }
}
