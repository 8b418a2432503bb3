#pragma once

#include <string>

// The deciphering half of the launcher's AES-128-ECB hex cipher. The key is
// the 16-character setting that the launcher and the uploader share.
class CAes {
public:
    // Expands the key; a key of other than 16 bytes is cut or zero-filled, so
    // callers check the setting's length before they rely on the result.
    explicit CAes(const std::string& key);
    ~CAes();
    CAes(const CAes&) = delete;
    CAes& operator=(const CAes&) = delete;

    // Appends the plain text of the upper-case hex cipher text to out. Never
    // fails: malformed input gives a shorter or meaningless plain text.
    bool Decrypt(const std::string& hex, std::string& out);

    // Deciphers one 16-byte block in place.
    void DecryptBlock(unsigned char block[16]) const;

private:
    struct State;
    State* m_state;
};

// Decodes count bytes from count pairs of upper-case hex digits; any other
// character (lower case included) ends its byte with the value reached so far.
void HexToBytes(const char* hex, unsigned char* out, int count);
