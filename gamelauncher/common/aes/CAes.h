#pragma once
#include <memory>
#include <string>

// Name of the setting that holds the AES key shared by the launcher and the uploader:
// 16 ASCII characters whose bytes are the key.
extern const char* const kAesKeySetting;

// AES-128 in ECB mode with the launcher's own padding, written as upper-case hex.
// The pad is c = 16 - (length mod 16) copies of "0123456789ABCDEF"[c - 1], so every
// text gets 1 to 16 pad bytes. One thread uses an object at a time.
// The uploader compiles this file's source into a library of its own, which has only
// what needs no program settings: the default constructor, AesEncryptHex and
// kAesKeySetting come with the launcher's common library (CAesSettings.cpp).
class CAes {
public:
    // Takes the key from the program settings. Without a valid key there every
    // operation fails rather than run under a key the peer does not share.
    CAes();

    // Takes the 16 key bytes directly; any other length leaves the object without a key.
    explicit CAes(const std::string& key);

    ~CAes();
    CAes(const CAes&) = delete;
    CAes& operator=(const CAes&) = delete;

    // Whether a valid key was found, so that Encrypt and Decrypt can succeed.
    bool HasKey() const;

    // Appends the enciphered hex text of plain to out (out is not cleared).
    // False, out untouched, when there is no valid key.
    bool Encrypt(std::string& out, std::string plain);

    // Appends the plaintext of hex to out. Malformed hex gives a shorter or garbled
    // text, not a failure; false, out untouched, only when there is no valid key.
    bool Decrypt(std::string hex, std::string& out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Whether the text of a key setting can key the cipher: exactly 16 printable ASCII
// characters. Both programs read the key from a settings file and hold it to this rule.
bool IsValidAesKeySetting(const std::string& key);

// Enciphered hex text of plain under the key of the program settings; "" without a valid key.
std::string AesEncryptHex(std::string plain);

// The 16 bytes of block as 32 upper-case hexadecimal digits, high nibble first.
std::string BlockToHex(const unsigned char block[16]);

// Decodes count bytes from the first 2 * count characters of hex. Only '0'-'9' and
// 'A'-'F' are digits: any other character, lower case included, ends its byte with
// the value reached so far, and the next byte starts at the next pair.
void HexToBytes(const char* hex, unsigned char* out, int count);
