#pragma once

#include <string>

// The language text of id for the HTTP layer's messages, or id itself when there is
// none. Any thread.
std::wstring GetHttpText(const wchar_t* id);
