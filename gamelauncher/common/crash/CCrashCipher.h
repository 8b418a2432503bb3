#pragma once
#include <cstddef>
#include <string>

// The AES hex cipher of AesEncryptHex (AES-128-ECB, the launcher's padding, upper-case
// hex) into a caller's buffer without allocating, so that the crash filter can
// encipher the uploader's command line after a crash.
class CCrashCipher {
public:
    // Takes the key as CAes does: 16 printable ASCII characters, else no key.
    explicit CCrashCipher(const std::string& key);
    ~CCrashCipher();
    CCrashCipher(const CCrashCipher&) = delete;
    CCrashCipher& operator=(const CCrashCipher&) = delete;

    bool HasKey() const { return m_hasKey; }
    // Writes the hex of length bytes of plain into out with a closing NUL; without a
    // key the text is "", as AesEncryptHex gives. False when out is too small.
    // Signal-safe.
    bool EncryptHex(const char* plain, size_t length, char* out, size_t size) const;

private:
    alignas(16) unsigned char m_schedule[256]; // OpenSSL's AES_KEY
    bool m_hasKey = false;
};
