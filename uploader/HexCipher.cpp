#include "HexCipher.h"

#include "CAes.h"

#include <cstring>

std::string DecryptHexString(const std::string& hex, const std::string& key)
{
    std::string plain;
    if (hex.size() < 32) return plain;
    CAes aes(key);
    aes.Decrypt(hex, plain);
    return plain;
}

bool TryDecryptHexString(const std::string& hex, const std::string& key, std::string& plain)
{
    plain.clear();
    if (hex.empty() || hex.size() % 32 != 0) return false;
    for (const char ch : hex)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'))) return false;

    CAes aes(key);
    std::string text;
    const size_t blocks = hex.size() / 32;
    for (size_t b = 0; b < blocks; ++b) {
        unsigned char block[16];
        HexToBytes(hex.data() + 32 * b, block, 16);
        aes.DecryptBlock(block);
        text.append(reinterpret_cast<const char*>(block), 16);
    }
    const char fill = text.back();
    const char* digits = "0123456789ABCDEF";
    const char* at = fill ? std::strchr(digits, fill) : nullptr;
    if (!at) return false;
    const size_t count = static_cast<size_t>(at - digits) + 1;
    for (size_t i = text.size() - count; i < text.size(); ++i)
        if (text[i] != fill) return false;
    text.resize(text.size() - count);
    if (text.find('\0') != std::string::npos) return false;
    plain = text;
    return true;
}

bool IsValidCipherKey(const std::string& key)
{
    if (key.size() != 16) return false;
    for (const unsigned char ch : key)
        if (ch < 0x20 || ch > 0x7e) return false;
    return true;
}
