/*
 * Decrypts hex text with AES-128, each 16-byte block on its own with no chaining. The constructor
 * takes up to 16 key bytes, expands them into 11 round keys and builds the inverse substitution
 * table. DecryptBlock runs the inverse cipher on one block. Decrypt turns the hex into bytes,
 * decrypts block by block and trims the text by the rules at its steps.
 */
#include "CAes.h"

#include <cstring>
#include <vector>

namespace {

// The forward substitution table is used directly in key expansion; the constructor inverts it for
// decryption.
const unsigned char kSBox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76, 0xca, 0x82, 0xc9,
    0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0, 0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f,
    0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15, 0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07,
    0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75, 0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3,
    0x29, 0xe3, 0x2f, 0x84, 0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58,
    0xcf, 0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8, 0x51, 0xa3,
    0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2, 0xcd, 0x0c, 0x13, 0xec, 0x5f,
    0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73, 0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88,
    0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb, 0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac,
    0x62, 0x91, 0x95, 0xe4, 0x79, 0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a,
    0xae, 0x08, 0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a, 0x70,
    0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e, 0xe1, 0xf8, 0x98, 0x11,
    0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf, 0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42,
    0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

// Key expansion reads indices 1 to 10 (i/Nk for i = 4, 8, …, 40); entry 0 is never read.
const unsigned char kRcon[11] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

// Multiplies in GF(2^8) by shift-and-add, reducing by 0x1b whenever the top bit falls off. For
// example, 0x57 times 0x13 gives 0xfe.
unsigned char Times(unsigned char a, unsigned char b)
{
    unsigned char product = 0;
    while (b) {
        if (b & 1) product ^= a;
        a = static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1b : 0x00));
        b >>= 1;
    }
    return product;
}

} // namespace

// Nb, Nk and Nr hold the AES-128 values. Of the 15 round-key rows, only rows 0 to Nr are filled;
// the rest are zeroed.
struct CAes::State {
    unsigned char state[16];
    int Nb = 4;
    int Nk = 4;
    int Nr = 10;
    unsigned char key[16];
    unsigned char roundKeys[15][16];
    unsigned char invSBox[256];
};

CAes::CAes(const std::string& key) : m_state(new State())
{
    State& s = *m_state;
    std::memset(s.key, 0, sizeof(s.key));
    // Only the first 16 key bytes are used, and a shorter key is zero-filled.
    std::memcpy(s.key, key.data(), key.size() < 16 ? key.size() : 16);
    // The inverse table satisfies invSBox[kSBox[i]] == i.
    for (int i = 0; i < 256; ++i) s.invSBox[kSBox[i]] = static_cast<unsigned char>(i);

    // Key expansion of FIPS-197 for Nk = 4: words w[0..43], four per round key.
    unsigned char w[44][4];
    for (int i = 0; i < s.Nk; ++i)
        for (int j = 0; j < 4; ++j) w[i][j] = s.key[4 * i + j];
    for (int i = s.Nk; i < s.Nb * (s.Nr + 1); ++i) {
        unsigned char t[4] = {w[i - 1][0], w[i - 1][1], w[i - 1][2], w[i - 1][3]};
        // Every fourth word is rotated, substituted and XORed with the round constant; for
        // example, i = 4 uses kRcon[1].
        if (i % s.Nk == 0) {
            const unsigned char first = t[0];
            t[0] = static_cast<unsigned char>(kSBox[t[1]] ^ kRcon[i / s.Nk]);
            t[1] = kSBox[t[2]];
            t[2] = kSBox[t[3]];
            t[3] = kSBox[first];
        }
        for (int j = 0; j < 4; ++j) w[i][j] = static_cast<unsigned char>(w[i - s.Nk][j] ^ t[j]);
    }
    std::memset(s.roundKeys, 0, sizeof(s.roundKeys));
    // Byte j of word 4r+c goes to byte 4c+j, the same column-major layout the state uses.
    for (int r = 0; r <= s.Nr; ++r)
        for (int c = 0; c < 4; ++c)
            for (int j = 0; j < 4; ++j) s.roundKeys[r][4 * c + j] = w[4 * r + c][j];
}

CAes::~CAes()
{
    delete m_state;
}

// Decrypts the block in place with the round keys made by the constructor.
void CAes::DecryptBlock(unsigned char block[16]) const
{
    const State& s = *m_state;
    unsigned char st[16];
    std::memcpy(st, block, 16);
    auto addRoundKey = [&](int round) {
        for (int i = 0; i < 16; ++i) st[i] ^= s.roundKeys[round][i];
    };
    auto invShiftAndSub = [&]() {
        unsigned char t[16];
        // Byte r of column c moves to column (c + r) mod 4.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) t[4 * ((c + r) % 4) + r] = st[4 * c + r];
        // The substitution runs after the shift; since it works byte by byte, the two steps may
        // come in either order.
        for (int i = 0; i < 16; ++i) st[i] = s.invSBox[t[i]];
    };
    auto invMixColumns = [&]() {
        for (int c = 0; c < 4; ++c) {
            unsigned char* a = st + 4 * c;
            const unsigned char a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
            // Each row uses the inverse coefficients 14, 11, 13 and 9, rotated one place per row.
            a[0] = Times(a0, 14) ^ Times(a1, 11) ^ Times(a2, 13) ^ Times(a3, 9);
            a[1] = Times(a0, 9) ^ Times(a1, 14) ^ Times(a2, 11) ^ Times(a3, 13);
            a[2] = Times(a0, 13) ^ Times(a1, 9) ^ Times(a2, 14) ^ Times(a3, 11);
            a[3] = Times(a0, 11) ^ Times(a1, 13) ^ Times(a2, 9) ^ Times(a3, 14);
        }
    };

    // Round key Nr comes first. Rounds Nr-1 down to 1 each undo shift and substitution, add their
    // key, then undo the column mix. The last step skips the mix and adds key 0.
    addRoundKey(s.Nr);
    for (int round = s.Nr - 1; round >= 1; --round) {
        invShiftAndSub();
        addRoundKey(round);
        invMixColumns();
    }
    invShiftAndSub();
    addRoundKey(0);
    std::memcpy(block, st, 16);
}

// Reads two characters per byte, accepting only '0'-'9' and 'A'-'F'. At any other character the
// pair stops, and the byte keeps what was read so far: "4g" gives 0x04 and "g4" gives 0.
void HexToBytes(const char* hex, unsigned char* out, int count)
{
    for (int i = 0; i < count; ++i) {
        unsigned value = 0;
        for (int k = 0; k < 2; ++k) {
            const char ch = hex[2 * i + k];
            if (ch >= '0' && ch <= '9')
                value = value * 16 + static_cast<unsigned>(ch - '0');
            else if (ch >= 'A' && ch <= 'F')
                value = value * 16 + static_cast<unsigned>(ch - 'A' + 10);
            else
                break;
        }
        out[i] = static_cast<unsigned char>(value);
    }
}

bool CAes::Decrypt(const std::string& hex, std::string& out)
{
    // An odd trailing hex character is ignored.
    const size_t n = hex.size() / 2;
    // One extra zero byte lets the block count below use n+1.
    std::vector<unsigned char> bytes(n + 1, 0);
    HexToBytes(hex.data(), bytes.data(), static_cast<int>(n));
    // 64 hex characters give n = 32 and 2 blocks. 30 give n = 15 and 1 block, whose last byte is
    // the extra zero. 20 give no blocks, leaving out untouched. The text is appended to out, which
    // is never cleared.
    const size_t blocks = (n + 1) / 16;
    for (size_t b = 0; b < blocks; ++b) {
        unsigned char* block = bytes.data() + 16 * b;
        DecryptBlock(block);
        if (b + 1 < blocks) {
            // Every block but the last contributes its bytes up to the first zero byte.
            out.append(reinterpret_cast<const char*>(block), strnlen(reinterpret_cast<const char*>(block), 16));
            continue;
        }
        const unsigned char last = block[15];
        int pad = 0;
        // The last block's final byte sets how many bytes to drop. '3' drops 4 and keeps 12; 'A'
        // or 'a' drops 11 and keeps 5; 'E' keeps 1. 'F' and later letters keep nothing. Any other
        // byte drops none, so all 16 are kept.
        if (last >= '0' && last <= '9')
            pad = last - '0' + 1;
        else if (last >= 'A' && last <= 'Z')
            pad = last - 'A' + 11;
        else if (last >= 'a' && last <= 'z')
            pad = last - 'a' + 11;
        if (pad < 16) out.append(reinterpret_cast<const char*>(block), static_cast<size_t>(16 - pad));
    }
    // Always returns true, whatever the input.
    return true;
}
