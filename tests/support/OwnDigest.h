#pragma once
#include <string>

// The tests' own digests and sign encoding, straight from OpenSSL and written here, so that
// what the system computes is checked against something it does not share.
namespace testsupport {

// MD5 of data in lower-case hex.
std::string OwnMd5Hex(const std::string& data);
// The same digest in upper case, as the services list it.
std::string OwnMd5HexUpper(const std::string& data);
// text percent-encoded as a sign's input is: letters, digits and "-._~" stay, every other
// byte becomes %XX (upper-case hex).
std::string OwnPercentEncode(const std::string& text);

} // namespace testsupport
