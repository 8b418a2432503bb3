#pragma once
#include <string>

// True for an http or https address with a host and no blank or control character:
// the only texts the launcher hands to the browser.
bool IsWebAddress(const std::wstring& url);

// Opens a web address in the user's browser; anything but an http or https address
// (IsWebAddress) is ignored, as is an empty text. Nothing is reported.
void OpenUrl(std::wstring url);
