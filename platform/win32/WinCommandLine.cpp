/*
 * Builds and splits Windows-style command lines. GetCommandLineW reads the arguments once from
 * /proc/self/cmdline, names the program by its module path and quotes the rest with QuoteArgument.
 * CommandLineToArgvW undoes that quoting with Split and packs the result into one malloc block,
 * which LocalFree releases.
 */
#include "WinCommandLine.h"

#include "WinCodePage.h"
#include "WinError.h"
#include "WinModule.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::wstring QuoteArgument(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        if (ch == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += ch;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring BuildCommandLine()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < raw.size()) {
        // A trailing NUL ends the loop without adding an empty argument. Empty arguments in the
        // middle are kept and later quoted as "".
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    std::wstring line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += L' ';
        if (i == 0) {
            // The program is named by its module path, in Windows form, as
            // Windows starts it.
            wchar_t module[MAX_PATH * 4] = {0};
            GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
            line += L'"';
            line += module;
            line += L'"';
        } else {
            line += QuoteArgument(Win32FromUtf8(args[i]));
        }
    }
    return line;
}

bool IsBlank(wchar_t ch)
{
    return ch == L' ' || ch == L'\t';
}

std::vector<std::wstring> Split(const std::wstring& line)
{
    std::vector<std::wstring> args;
    size_t i = 0;
    std::wstring program;
    // The program name follows simpler rules: backslashes are literal, and a leading quote runs to
    // the next quote.
    if (i < line.size() && line[i] == L'"') {
        ++i;
        while (i < line.size() && line[i] != L'"') program += line[i++];
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && !IsBlank(line[i])) program += line[i++];
    }
    args.push_back(program);

    for (;;) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::wstring arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            if (line[i] == L'\\') {
                size_t count = 0;
                while (i < line.size() && line[i] == L'\\') {
                    ++count;
                    ++i;
                }
                // Backslashes before a quote are halved. Three then a quote give one backslash and
                // a literal quote; two give one backslash, and the quote toggles quoting.
                if (i < line.size() && line[i] == L'"') {
                    arg.append(count / 2, L'\\');
                    if (count % 2) {
                        arg += L'"';
                        ++i;
                    }
                } else {
                    arg.append(count, L'\\');
                }
            } else if (line[i] == L'"') {
                // Inside quotes, a doubled quote is one literal quote, and quoting stays on.
                if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    arg += L'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

} // namespace

LPWSTR GetCommandLineW()
{
    static std::once_flag once;
    static std::wstring line;
    // Built once under call_once; every caller gets a pointer into the same static string.
    std::call_once(once, [] { line = BuildCommandLine(); });
    return &line[0];
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* numArgs)
{
    if (!commandLine || !numArgs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::wstring> args;
    // An empty line yields the module path as the only argument.
    if (*commandLine == L'\0') {
        wchar_t module[MAX_PATH * 4] = {0};
        GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
        args.push_back(module);
    } else {
        args = Split(commandLine);
    }

    size_t chars = 0;
    for (const auto& arg : args) chars += arg.size() + 1;
    // One block holds a null-ended pointer table followed by the texts. For "a" and "bc" it holds
    // three pointers, then five wide characters including the terminators.
    const size_t table = sizeof(LPWSTR) * (args.size() + 1);
    char* block = static_cast<char*>(std::malloc(table + chars * sizeof(wchar_t)));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LPWSTR* argv = reinterpret_cast<LPWSTR*>(block);
    wchar_t* text = reinterpret_cast<wchar_t*>(block + table);
    for (size_t i = 0; i < args.size(); ++i) {
        argv[i] = text;
        std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(wchar_t));
        text += args[i].size() + 1;
    }
    argv[args.size()] = nullptr;
    *numArgs = static_cast<int>(args.size());
    return argv;
}

// Returns null as the success value. It takes only blocks that came from malloc, such as the one
// from CommandLineToArgvW.
HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}
