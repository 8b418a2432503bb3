#pragma once
#include <string>

// One-shot digests and Base64 on OpenSSL; they keep no state, so any thread may call them.

// MD5 of the bytes of data as 32 lower-case hexadecimal digits in out.
void Md5Hex(const std::string& data, std::string& out);

// SHA-256 of the bytes of data in Base64 without line breaks: always 44 characters.
std::string Sha256Base64(std::string data);

// The bytes that the Base64 text (one line, '+' and '/') stands for, NUL bytes included;
// "" when the text cannot be decoded at all, the bytes up to the break when it stops early.
std::string Base64Decode(const std::string& text);

// base64url text ('-' and '_', padding optional) rewritten as padded standard Base64.
std::string Base64UrlToBase64(const std::string& text);
