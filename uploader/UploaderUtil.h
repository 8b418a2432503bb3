#pragma once

#include <string>

// Wide text of UTF-8; empty for a null text or one that is not UTF-8.
std::wstring Utf8ToWide(const char* text);

// UTF-8 of wide text; empty when it cannot be converted.
std::string WideToUtf8(const std::wstring& text);

// True when the path's attributes can be read and it is not a folder.
bool FileExists(const std::wstring& path);

// The folder of the running program, with its trailing '\'.
std::wstring ProgramDir();
