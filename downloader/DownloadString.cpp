/*
 * Lowers the ASCII letters in a copy of a string and leaves every other byte as it is.
 */
#include "DownloadString.h"

namespace DOWNLOADER {

std::string ToLower(const std::string& text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

} // namespace DOWNLOADER
