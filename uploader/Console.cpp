/*
 * Converts UTF-8 or wide texts to code page 936 and writes them to stdout or stderr. ToConsole
 * converts the text, and Write adds the end of line and flushes at once so that output is not held
 * in a buffer.
 */
#include "Console.h"

#include "UploaderUtil.h"

#include "WinCodePage.h"

#include <cstdio>

namespace {

const UINT kConsoleCodePage = 936;

std::string ToConsole(const std::wstring& text)
{
    if (text.empty()) return std::string();
    // The first call only measures the converted size; the second fills a buffer of exactly that
    // size.
    const int size =
        WideCharToMultiByte(kConsoleCodePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
    // A failed conversion writes nothing but the end of line, if one was asked for.
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(kConsoleCodePage, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, "?", nullptr);
    return out;
}

void Write(FILE* stream, const std::wstring& text, bool endLine)
{
    std::string bytes = ToConsole(text);
    if (endLine) bytes += '\n';
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

} // namespace

void ConsoleOut(const std::string& utf8, bool endLine)
{
    Write(stdout, Utf8ToWide(utf8.c_str()), endLine);
}

void ConsoleErr(const std::string& utf8, bool endLine)
{
    Write(stderr, Utf8ToWide(utf8.c_str()), endLine);
}

void ConsoleErrWide(const std::wstring& text, bool endLine)
{
    Write(stderr, text, endLine);
}
