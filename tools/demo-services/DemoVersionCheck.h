#pragma once

#include <map>
#include <string>

// The demo's side of the signed package-version form: the fields as the launcher sends
// them (values not encoded) and the service's check of their sign.

// The "key=value" pairs of a form body, split at '&' and the first '='; values are taken
// as they are, since the launcher sends them unencoded. A repeated key keeps its first value.
std::map<std::string, std::string> ReadPlainForm(const std::string& body);

// Checks the sign of a pkgVerCheck form: lower-case hex MD5 of the percent-encoding
// (all but A-Z a-z 0-9 - . _ ~, upper-case hex) of downloader_key, downloader_version,
// game_id and timestamp joined, followed by secret. True when it matches; else false
// with why (a missing field or the mismatch).
bool CheckVersionCheckSign(const std::map<std::string, std::string>& form, const std::string& secret, std::string& why);

// A new request-signing secret: 32 lower-case hexadecimal digits from the system's
// random source; "" when it gave none.
std::string MakeDemoSignSecret();
