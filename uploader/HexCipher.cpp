#include "HexCipher.h"

#include "CAes.h"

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

    // Well formed means exactly what enciphering its plain text gives: the fill is
    // consistent and no byte before it was cut off at a NUL.
    CAes aes(key);
    std::string text, again;
    if (!aes.Decrypt(hex, text) || text.find('\0') != std::string::npos) return false;
    if (!aes.Encrypt(again, text) || again != hex) return false;
    plain = text;
    return true;
}

bool IsValidCipherKey(const std::string& key)
{
    return IsValidAesKeySetting(key);
}
