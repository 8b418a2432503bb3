#pragma once
#include <string>

// The second device identifier: the value "UDID2" under keyPath of HKEY_CURRENT_USER
// as stored, or, when it cannot be read, a new one (32 upper-case hexadecimal digits)
// that is written there and returned even when the write fails. Any thread; two
// first callers at the same moment may each make one, and the later write wins.
std::wstring GetOrCreateUdid2(std::wstring keyPath);
