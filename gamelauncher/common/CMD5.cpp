#include "CMD5.h"

#include <cstring>

namespace {

const uint32_t kInit[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// Per-round shift amounts and the sine table of RFC 1321 section 3.4.
const int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                        14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                        4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u, 0xfd469501u,
    0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u, 0xa679438eu, 0x49b40821u,
    0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du, 0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u,
    0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu, 0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au,
    0xfffa3942u, 0x8771f681u, 0x6d9d6122u, 0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u,
    0x289b7ec6u, 0xeaa127fau, 0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u,
    0xf4292244u, 0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu, 0xeb86d391u};

inline uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

} // namespace

CMD5::CMD5() : m_stop(false)
{
    Init();
}

void CMD5::Init()
{
    std::memcpy(m_state, kInit, sizeof(m_state));
    m_count[0] = m_count[1] = 0;
    std::memset(m_buffer, 0, sizeof(m_buffer));
    std::memset(m_digest, 0, sizeof(m_digest));
    m_finished = false;
    m_stop.store(false);
}

void CMD5::Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
               (static_cast<uint32_t>(block[i * 4 + 2]) << 16) | (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void CMD5::Update(const void* data, size_t length)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    m_finished = false;
    size_t used = (m_count[0] >> 3) & 63;
    uint64_t bits = ((static_cast<uint64_t>(m_count[1]) << 32) | m_count[0]) + (static_cast<uint64_t>(length) << 3);
    m_count[0] = static_cast<uint32_t>(bits);
    m_count[1] = static_cast<uint32_t>(bits >> 32);

    if (used != 0) {
        size_t take = 64 - used;
        if (length < take) {
            std::memcpy(m_buffer + used, in, length);
            return;
        }
        std::memcpy(m_buffer + used, in, take);
        Transform(m_state, m_buffer);
        in += take;
        length -= take;
    }
    for (; length >= 64; in += 64, length -= 64) Transform(m_state, in);
    if (length != 0) std::memcpy(m_buffer, in, length);
}

void CMD5::UpdateString(const std::string& text)
{
    Update(text.data(), text.size());
}

void CMD5::UpdateFile(std::ifstream& stream)
{
    if (stream.fail() || stream.bad()) return;
    char chunk[1024];
    if (!stream.eof()) {
        while (!m_stop.load()) {
            stream.read(chunk, sizeof(chunk));
            std::streamsize got = stream.gcount();
            if (got > 0) Update(chunk, static_cast<size_t>(got));
            if (stream.eof() || stream.bad()) break;
        }
    }
    stream.close();
}

void CMD5::Finish(uint8_t digest[16]) const
{
    uint32_t state[4];
    uint8_t block[64];
    std::memcpy(state, m_state, sizeof(state));
    size_t used = (m_count[0] >> 3) & 63;
    std::memcpy(block, m_buffer, used);

    // 0x80, zeros up to 56 bytes in the last block, then the bit count little-endian.
    block[used++] = 0x80;
    if (used > 56) {
        std::memset(block + used, 0, 64 - used);
        Transform(state, block);
        used = 0;
    }
    std::memset(block + used, 0, 56 - used);
    for (int i = 0; i < 4; ++i) {
        block[56 + i] = static_cast<uint8_t>(m_count[0] >> (8 * i));
        block[60 + i] = static_cast<uint8_t>(m_count[1] >> (8 * i));
    }
    Transform(state, block);
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (i % 4)));
}

std::string CMD5::HexDigest()
{
    if (!m_finished) {
        Finish(m_digest);
        m_finished = true;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = kHex[m_digest[i] >> 4];
        out[i * 2 + 1] = kHex[m_digest[i] & 15];
    }
    return out;
}

void CMD5::SetStop(bool stop)
{
    m_stop.store(stop);
}

bool CMD5::IsStopped() const
{
    return m_stop.load();
}
