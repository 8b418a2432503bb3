/*
 * Mirrors Run registry values into XDG autostart entries. Win32MirrorRunValueSet asks
 * Win32AutostartEntry for the text: the command line is split, the program is turned into an
 * absolute Linux path, each argument is quoted for Exec, and anything holding control characters
 * is refused. Valid entries are written with Win32ReplaceFileContents; refused values have any
 * existing entry removed instead.
 */
#include "WinAutostart.h"

#include "WinAtomicFile.h"
#include "WinUtf8.h"
#include "WinCommandLine.h"
#include "WinError.h"
#include "WinPath.h"
#include "WinShell.h"

#include <cerrno>
#include <cwctype>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The name becomes a file name, so only this character set is accepted, which leaves no path
// separator; "." and ".." are refused.
bool IsPlainFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                           c == L'.' || c == L'_' || c == L'-';
        if (!plain) return false;
    }
    return true;
}

// True for any byte below 0x20 or DEL; the entry is line-based, so a newline would start a new
// key.
bool HasControl(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// One argument of the Exec key, quoted as the Desktop Entry rules ask: in double
// quotes, with '"', '`', '$' and '\' escaped by a backslash, and '%' doubled.
std::string QuoteExecArgument(const std::string& argument)
{
    std::string out = "\"";
    for (char c : argument) {
        // For example a$b becomes "a\$b" and 50% becomes "50%%".
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A string value of a desktop entry: a backslash is written as "\\".
std::string EscapeValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Runs on the already quoted Exec string, so an argument a\b becomes "a\\b" from quoting
        // and then "a\\\\b" in the file.
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string EntryPath(const std::wstring& name)
{
    return Win32AutostartFolder() + "/" + Win32ToUtf8(name) + ".desktop";
}

DWORD RemoveEntry(const std::wstring& name)
{
    // A name that could never have an entry has nothing to remove, so it counts as success.
    if (!IsPlainFileName(name)) return ERROR_SUCCESS;
    // A missing entry is also success.
    if (unlink(EntryPath(name).c_str()) == 0 || errno == ENOENT) return ERROR_SUCCESS;
    return Win32ErrorFromErrno(errno);
}

} // namespace

std::string Win32AutostartFolder()
{
    return Win32UserConfigFolder() + "/autostart";
}

bool Win32IsRunKey(const std::wstring& path)
{
    const std::wstring key = kRunKey;
    // Lengths must match before the character-by-character case-insensitive comparison.
    if (path.size() != key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        if (towlower(path[i]) != towlower(key[i])) return false;
    }
    return true;
}

bool Win32AutostartEntry(const std::wstring& name, const std::wstring& commandLine, std::string& text)
{
    text.clear();
    if (!IsPlainFileName(name)) return false;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &count);
    if (!argv) return false;
    std::vector<std::wstring> arguments(argv, argv + count);
    LocalFree(argv);
    if (arguments.empty() || arguments[0].empty()) return false;
    std::string program;
    // The program must convert to an absolute Linux path, or the value gets no entry.
    if (!Win32PathToLinux(arguments[0], program) || program.empty() || program[0] != '/') return false;
    std::string exec = QuoteExecArgument(program);
    for (size_t i = 1; i < arguments.size(); ++i) exec += " " + QuoteExecArgument(Win32ToUtf8(arguments[i]));
    const std::string shownName = Win32ToUtf8(name);
    // Checked on the full Exec string after conversion; the Name line needs no check because
    // IsPlainFileName already limits it.
    if (HasControl(exec)) return false;
    text = "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           shownName +
           "\n"
           "Exec=" +
           EscapeValue(exec) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
    return true;
}

DWORD Win32MirrorRunValueSet(const std::wstring& name, const std::wstring& commandLine)
{
    std::string text;
    // A value that gets no entry removes any stale entry of the same name.
    if (!Win32AutostartEntry(name, commandLine, text)) return RemoveEntry(name);
    const std::string folder = Win32AutostartFolder();
    // The config folder's result is ignored; only the autostart folder must exist or be created.
    mkdir(Win32UserConfigFolder().c_str(), 0700);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Win32ErrorFromErrno(errno);
    return Win32ReplaceFileContents(EntryPath(name), text, 0644);
}

DWORD Win32MirrorRunValueDeleted(const std::wstring& name)
{
    return RemoveEntry(name);
}
