#pragma once
#include <string>

// Percent-encoders for HTTP requests; they keep no state, so any thread may use them.
// Escapes are '%' and two upper-case hexadecimal digits.
class CURLEncode {
public:
    virtual ~CURLEncode() = default;

    // A whole URL in the ANSI code page, as UTF-8 with every byte outside '!'..'~'
    // escaped. Characters with a meaning in URLs (and existing escapes) stay as they are.
    std::string EncodeUrl(const char* text) const;

    // One query or form value (UTF-8) with every byte escaped but A-Z a-z 0-9 - . _ ~.
    std::string EncodeComponent(const std::string& text) const;
};
