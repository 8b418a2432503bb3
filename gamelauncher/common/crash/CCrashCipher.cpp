/*
 * Encrypts crash text with AES-128 under a key fixed at construction and writes the result as
 * upper-case hex. The constructor prepares the key schedule once in the object's own buffer.
 * EncryptHex pads the text to whole 16-byte blocks, encrypts each block on its own with that
 * schedule and writes two hex digits per byte. The destructor wipes the schedule.
 */
#include "CCrashCipher.h"

// The one-block interface: it works in place on a prepared key schedule and never
// allocates, unlike the EVP interface.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>

#include <cstring>

static_assert(sizeof(AES_KEY) <= 256, "the key schedule fits");

namespace {

bool IsValidKey(const std::string& key)
{
    // The key must be exactly 16 printable ASCII bytes, which is the 128 bits that the schedule
    // call below is given.
    if (key.size() != 16) return false;
    for (char c : key) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

} // namespace

CCrashCipher::CCrashCipher(const std::string& key)
{
    std::memset(m_schedule, 0, sizeof(m_schedule));
    if (!IsValidKey(key)) return;
    // AES_set_encrypt_key returns 0 on success. Any other result leaves m_hasKey false, so
    // EncryptHex writes an empty string.
    m_hasKey = AES_set_encrypt_key(reinterpret_cast<const unsigned char*>(key.data()), 128,
                                   reinterpret_cast<AES_KEY*>(m_schedule)) == 0;
}

CCrashCipher::~CCrashCipher()
{
    // Writes through a volatile pointer cannot be dropped by the compiler as dead stores, so the
    // schedule really is zeroed.
    volatile unsigned char* p = m_schedule;
    for (size_t i = 0; i < sizeof(m_schedule); ++i) p[i] = 0;
}

bool CCrashCipher::EncryptHex(const char* plain, size_t length, char* out, size_t size) const
{
    static const char kHex[] = "0123456789ABCDEF";
    if (size == 0) return false;
    out[0] = '\0';
    if (!m_hasKey) return true;
    // There is always between 1 and 16 bytes of padding. A length of 20 gets 12 bytes, and a
    // length of 32 gets a whole extra block of 16.
    const size_t pad = 16 - length % 16;
    const size_t total = length + pad;
    // Each byte needs two hex digits and the result needs a final NUL. For a length of 20, total
    // is 32, so out must hold at least 65 chars.
    if (total * 2 + 1 > size) return false;
    size_t at = 0;
    for (size_t block = 0; block < total; block += 16) {
        unsigned char in[16], cipher[16];
        for (size_t i = 0; i < 16; ++i) {
            const size_t k = block + i;
            // The padding byte is the hex digit at index pad - 1. A pad of 12 fills with 'B' and a
            // pad of 16 fills with 'F'.
            in[i] = static_cast<unsigned char>(k < length ? plain[k] : "0123456789ABCDEF"[pad - 1]);
        }
        AES_encrypt(in, cipher, reinterpret_cast<const AES_KEY*>(m_schedule));
        for (unsigned char b : cipher) {
            out[at++] = kHex[b >> 4];
            out[at++] = kHex[b & 15];
        }
    }
    out[at] = '\0';
    return true;
}
