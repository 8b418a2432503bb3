#pragma once
#include <string>

namespace DOWNLOADER {

// A copy with the ASCII letters A to Z lowered; every other byte unchanged.
std::string ToLower(const std::string& text);

} // namespace DOWNLOADER
