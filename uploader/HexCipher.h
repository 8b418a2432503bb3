#pragma once

#include <string>

// Plain text of an upper-case hex cipher text made by the launcher under the
// shared key; a text shorter than one block gives an empty result.
std::string DecryptHexString(const std::string& hex, const std::string& key);

// Deciphers only a well-formed cipher text: whole blocks of upper-case hex
// digits whose last block ends in a consistent fill. False otherwise, so a
// value that was never enciphered (or under another key) is told apart from
// one that was.
bool TryDecryptHexString(const std::string& hex, const std::string& key, std::string& plain);

// True when the key setting can key the cipher: exactly 16 ASCII characters.
bool IsValidCipherKey(const std::string& key);
