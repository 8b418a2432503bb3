/*
 * A self-contained AES-128 block cipher with hexadecimal framing. The substitution tables are
 * computed once on first use, and the key from the settings or from the caller is expanded into
 * round keys when the object is built. Encrypt and Decrypt pad, cipher each 16-byte block on its
 * own in ECB fashion, and convert to and from upper-case hexadecimal. Without a key both return
 * false and leave the output untouched.
 */
#include "CAes.h"

#include "CProgramSettings.h"

#include <cstring>
#include <vector>

// The settings entry holding the key; the default constructor accepts it only as 16 printable
// ASCII characters.
const char* const kAesKeySetting = "aes_key";

namespace {

// inverse undoes sbox: inverse[sbox[x]] == x for every byte.
struct Tables {
    unsigned char sbox[256];
    unsigned char inverse[256];
};

// Multiplies by x in GF(2^8): shifts left, and when the top bit falls off, XOR with 0x1b reduces
// by the AES polynomial; 0x80 gives 0x1b.
unsigned char Times2(unsigned char x)
{
    return static_cast<unsigned char>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

// Shift-and-add: for each set bit of b the matching doubling of a is XORed in, so Multiply(3, 3) =
// 3 ^ 6 = 5.
unsigned char Multiply(unsigned char a, unsigned char b)
{
    unsigned char product = 0;
    for (; b != 0; b >>= 1, a = Times2(a)) {
        if (b & 1) product ^= a;
    }
    return product;
}

// The S-box from its definition: the inverse in GF(2^8), then the affine transform.
Tables BuildTables()
{
    Tables t;
    for (int x = 0; x < 256; ++x) {
        unsigned char inv = 0;
        // Searches for the y with x*y == 1. For x = 0 there is none, inv stays 0, and sbox[0] is
        // only the affine constant.
        for (int y = 1; y < 256 && x != 0; ++y) {
            if (Multiply(static_cast<unsigned char>(x), static_cast<unsigned char>(y)) == 1) {
                inv = static_cast<unsigned char>(y);
                break;
            }
        }
        unsigned char s = inv;
        // XORs inv with its left rotations by 1 to 4 bits; adding the constant next completes the
        // affine step.
        for (int shift = 1; shift <= 4; ++shift) s ^= static_cast<unsigned char>((inv << shift) | (inv >> (8 - shift)));
        s ^= 0x63;
        t.sbox[x] = s;
        // sbox is a permutation, so each inverse slot is written exactly once.
        t.inverse[s] = static_cast<unsigned char>(x);
    }
    return t;
}

const Tables& GetTables()
{
    // The tables are built on the first call; C++ runs this initialiser once even when the first
    // calls are concurrent.
    static const Tables tables = BuildTables();
    return tables;
}

bool IsValidSettingKey(const std::string& key)
{
    // Requires exactly 16 bytes, each from space to tilde; anything else leaves the object without
    // a key.
    if (key.size() != 16) return false;
    for (char c : key) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

void AddRoundKey(unsigned char state[16], const unsigned char* roundKey)
{
    for (int i = 0; i < 16; ++i) state[i] ^= roundKey[i];
}

// The state is column by column: byte r + 4c is row r of column c.
void ShiftRows(unsigned char s[16], bool inverse)
{
    unsigned char t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Row r moves left by r columns when encrypting and right when decrypting. For
            // example, row 1 of column 0 comes from column 1 forward and from column 3 inverse.
            int from = inverse ? (c - r + 4) % 4 : (c + r) % 4;
            t[r + 4 * c] = s[r + 4 * from];
        }
    }
    std::memcpy(s, t, 16);
}

// Multiplies each column by the fixed matrix; the inverse coefficients 14, 11, 13 and 9 undo the
// forward ones 2, 3, 1 and 1.
void MixColumns(unsigned char s[16], bool inverse)
{
    for (int c = 0; c < 4; ++c) {
        unsigned char* col = s + 4 * c;
        unsigned char a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        if (!inverse) {
            col[0] = Multiply(a0, 2) ^ Multiply(a1, 3) ^ a2 ^ a3;
            col[1] = a0 ^ Multiply(a1, 2) ^ Multiply(a2, 3) ^ a3;
            col[2] = a0 ^ a1 ^ Multiply(a2, 2) ^ Multiply(a3, 3);
            col[3] = Multiply(a0, 3) ^ a1 ^ a2 ^ Multiply(a3, 2);
        } else {
            col[0] = Multiply(a0, 14) ^ Multiply(a1, 11) ^ Multiply(a2, 13) ^ Multiply(a3, 9);
            col[1] = Multiply(a0, 9) ^ Multiply(a1, 14) ^ Multiply(a2, 11) ^ Multiply(a3, 13);
            col[2] = Multiply(a0, 13) ^ Multiply(a1, 9) ^ Multiply(a2, 14) ^ Multiply(a3, 11);
            col[3] = Multiply(a0, 11) ^ Multiply(a1, 13) ^ Multiply(a2, 9) ^ Multiply(a3, 14);
        }
    }
}

} // namespace

// Nb, Nk and Nr fix AES-128 (4-word block, 4-word key, 10 rounds), so only roundKeys[0] to [10]
// are filled. state is scratch for both block methods, so one object ciphers one block at a time.
struct CAes::State {
    unsigned char state[16];
    int Nb = 4;
    int Nk = 4;
    int Nr = 10;
    unsigned char key[16];
    unsigned char roundKeys[15][16];
    bool hasKey = false;

    void Expand(const std::string& keyBytes)
    {
        std::memcpy(key, keyBytes.data(), 16);
        const unsigned char* sbox = GetTables().sbox;
        unsigned char* w = &roundKeys[0][0];
        std::memcpy(w, key, 16);
        unsigned char rcon = 1;
        // Builds words 4 to 43. Each word is the word Nk back XORed with the previous word; every
        // fourth word is first rotated, substituted and XORed with rcon. That happens ten times,
        // with rcon running 1, 2, 4 and so on.
        for (int i = Nk; i < Nb * (Nr + 1); ++i) {
            unsigned char temp[4];
            std::memcpy(temp, w + 4 * (i - 1), 4);
            if (i % Nk == 0) {
                unsigned char first = temp[0];
                temp[0] = static_cast<unsigned char>(sbox[temp[1]] ^ rcon);
                temp[1] = sbox[temp[2]];
                temp[2] = sbox[temp[3]];
                temp[3] = sbox[first];
                rcon = Times2(rcon);
            }
            for (int j = 0; j < 4; ++j) w[4 * i + j] = static_cast<unsigned char>(w[4 * (i - Nk) + j] ^ temp[j]);
        }
        hasKey = true;
    }
};

CAes::CAes() : m_state(new State())
{
    // A missing or rejected entry leaves hasKey false, so Encrypt and Decrypt return false.
    std::string key = CProgramSettings::Instance().Get(kAesKeySetting, "");
    if (IsValidSettingKey(key)) m_state->Expand(key);
}

CAes::CAes(const std::string& key) : m_state(new State())
{
    // Only the length is checked here; any bytes are accepted.
    if (key.size() == 16) m_state->Expand(key);
}

CAes::~CAes()
{
    // The expanded key is as secret as the key itself.
    volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(m_state.get());
    // Writes through a volatile pointer so they are kept even though m_state frees the memory
    // right afterwards.
    for (size_t i = 0; i < sizeof(State); ++i) p[i] = 0;
}

bool CAes::HasKey() const
{
    return m_state->hasKey;
}

void CAes::EncryptBlock(unsigned char block[16]) const
{
    const unsigned char* sbox = GetTables().sbox;
    unsigned char* s = m_state->state;
    std::memcpy(s, block, 16);
    // The first key addition comes before round 1, and the last round skips MixColumns.
    AddRoundKey(s, m_state->roundKeys[0]);
    for (int round = 1; round <= m_state->Nr; ++round) {
        for (int i = 0; i < 16; ++i) s[i] = sbox[s[i]];
        ShiftRows(s, false);
        if (round != m_state->Nr) MixColumns(s, false);
        AddRoundKey(s, m_state->roundKeys[round]);
    }
    std::memcpy(block, s, 16);
}

void CAes::DecryptBlock(unsigned char block[16]) const
{
    const unsigned char* inverse = GetTables().inverse;
    unsigned char* s = m_state->state;
    std::memcpy(s, block, 16);
    // Runs the rounds backwards from round key Nr: inverse shift, inverse S-box, key, then inverse
    // MixColumns except after round 0.
    AddRoundKey(s, m_state->roundKeys[m_state->Nr]);
    for (int round = m_state->Nr - 1; round >= 0; --round) {
        ShiftRows(s, true);
        for (int i = 0; i < 16; ++i) s[i] = inverse[s[i]];
        AddRoundKey(s, m_state->roundKeys[round]);
        if (round != 0) MixColumns(s, true);
    }
    std::memcpy(block, s, 16);
}

bool CAes::Encrypt(std::string& out, std::string plain)
{
    if (!HasKey()) return false;
    // pad is always 1 to 16. A 10-byte text gets six '5' characters; a 16-byte or empty text gets
    // a whole extra block of 'F'.
    size_t pad = 16 - plain.size() % 16;
    plain.append(pad, "0123456789ABCDEF"[pad - 1]);
    std::string hex;
    hex.reserve(plain.size() * 2);
    unsigned char block[16];
    for (size_t at = 0; at < plain.size(); at += 16) {
        std::memcpy(block, plain.data() + at, 16);
        EncryptBlock(block);
        hex += BlockToHex(block);
    }
    // Appends to out without clearing it.
    out += hex;
    return true;
}

bool CAes::Decrypt(std::string hex, std::string& out)
{
    if (!HasKey()) return false;
    // An odd trailing digit is ignored. blocks = (n+1)/16, so 32 bytes give 2 blocks, 31 give 2
    // with the spare zero, and 30 give 1, leaving the last 14 bytes unread.
    size_t n = hex.size() / 2;
    // One spare zero byte: a text one byte short of a block still forms that block.
    std::vector<unsigned char> bytes(n + 1, 0);
    HexToBytes(hex.c_str(), bytes.data(), static_cast<int>(n));
    size_t blocks = (n + 1) / 16;
    for (size_t b = 0; b < blocks; ++b) {
        unsigned char* block = bytes.data() + 16 * b;
        DecryptBlock(block);
        if (b + 1 < blocks) {
            // A block before the last is appended up to its first zero byte.
            out.append(reinterpret_cast<const char*>(block), strnlen(reinterpret_cast<const char*>(block), 16));
            continue;
        }
        // The last byte gives the pad count: '5' gives 6, so 10 bytes are kept; 'F' gives 16, so
        // Encrypt's whole pad block is dropped. Any other character counts 0, and all 16 bytes are
        // kept.
        unsigned char last = block[15];
        int padCount = 0;
        if (last >= '0' && last <= '9')
            padCount = last - '0' + 1;
        else if (last >= 'A' && last <= 'Z')
            padCount = last - 'A' + 11;
        else if (last >= 'a' && last <= 'z')
            padCount = last - 'a' + 11;
        if (padCount < 16) out.append(reinterpret_cast<const char*>(block), static_cast<size_t>(16 - padCount));
    }
    // Returns true whenever a key exists, also for empty input, which leaves out unchanged.
    return true;
}

std::string AesEncryptHex(std::string plain)
{
    // Returns "" when the settings hold no valid key.
    CAes aes;
    std::string out;
    aes.Encrypt(out, plain);
    return out;
}

std::string BlockToHex(const unsigned char block[16])
{
    static const char kHex[] = "0123456789ABCDEF";
    // Writes two upper-case digits per byte, high nibble first.
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = kHex[block[i] >> 4];
        out[i * 2 + 1] = kHex[block[i] & 15];
    }
    return out;
}

void HexToBytes(const char* hex, unsigned char* out, int count)
{
    // Reads 2*count characters. A character outside 0-9 and A-F ends its pair early with the value
    // so far, so "3z" gives 3.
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
