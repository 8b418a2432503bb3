// The formatter with formats from outside: any format either formats or is refused
// as malformed (empty text), never reading past the arguments it was given.
#include "FuzzTarget.h"

#include <Win32.h>
#include <WinUtf8.h>

#include <cwchar>

namespace {

// Each conversion takes at most three arguments (a '*' width and precision and the
// value); the call passes eight of each class, so formats of more are not tried.
bool FitsTheArguments(const std::wstring& format)
{
    size_t taken = 0;
    for (wchar_t c : format)
        if (c == L'%' || c == L'*') ++taken;
    return taken <= 8;
}

std::wstring Wide(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = true;
    std::wstring text = Win32FormatWideV(format, args, &ok);
    va_end(args);
    FUZZ_CHECK(ok || text.empty());
    return text;
}

std::string Narrow(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = true;
    std::string text = Win32FormatNarrowV(format, args, &ok);
    va_end(args);
    FUZZ_CHECK(ok || text.empty());
    return text;
}

} // namespace

LAUNCHER_FUZZ_TARGET(Formatter)
{
    // A text that reads as a wide string and as a narrow one ("a").
    static const wchar_t both[] = {L'a', 0};
    const std::string narrowFormat = FuzzText(data, size);
    std::wstring wideFormat = Win32FromUtf8(narrowFormat);
    if (!FitsTheArguments(wideFormat)) return;
    if (narrowFormat.find('\0') != std::string::npos) return;
    const void* p = both;
    Wide(wideFormat.c_str(), p, p, p, p, p, p, p, p, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5);
    Narrow(narrowFormat.c_str(), p, p, p, p, p, p, p, p, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5);
}
