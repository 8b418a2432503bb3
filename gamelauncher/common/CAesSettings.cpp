#include "CAes.h"

#include "CProgramSettings.h"

// The launcher's side of CAes that reads the program settings; the cipher itself
// (aes/CAes.cpp) needs nothing but OpenSSL, so that the uploader can build it alone.

const char* const kAesKeySetting = "aes_key";

namespace {

// The settings' key if it is valid, else a text that leaves CAes without a key.
std::string SettingKey()
{
    std::string key = CProgramSettings::Instance().Get(kAesKeySetting, "");
    return IsValidAesKeySetting(key) ? key : std::string();
}

} // namespace

CAes::CAes() : CAes(SettingKey()) {}

std::string AesEncryptHex(std::string plain)
{
    CAes aes;
    std::string out;
    aes.Encrypt(out, plain);
    return out;
}
