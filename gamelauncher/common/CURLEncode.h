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

    // The same for a whole URL already in UTF-8 (no code page on the way, so no
    // character is lost to one); "" for text that is not UTF-8.
    std::string EncodeUtf8Url(const std::string& utf8) const;

    // One query or form value (UTF-8) with every byte escaped but A-Z a-z 0-9 - . _ ~.
    std::string EncodeComponent(const std::string& text) const;
};
