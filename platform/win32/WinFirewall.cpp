/*
 * Keeps firewall rules in a text file in the user's config folder, one tab-separated rule per
 * line, with flock on a separate lock file so processes don't interleave reads and writes. Every
 * public call runs through Change: it takes the lock (shared for reading, exclusive for writing),
 * loads the whole file, lets a callback work on the vector, and rewrites the file when the
 * callback succeeds and writing was asked for. Finish turns a DWORD result into a bool plus last
 * error. Adding and updating first check Win32IsElevated, which a process-wide override can force.
 */
#include "WinFirewall.h"
#include "WinShell.h"
#include "WinCodePage.h"
#include "WinError.h"
#include "WinAtomicFile.h"
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// -1 means no override; 0 or any positive value forces the answer. Atomic so setting and reading
// from different threads don't race.
std::atomic<int> g_elevatedOverride{-1};

std::string StoreFolder()
{
    return Win32UserConfigFolder() + "/win32-firewall";
}

// One field of a line: tabs, line ends and backslashes escaped.
std::string Escape(const std::wstring& text)
{
    std::string out;
    // Escaping tab and newline keeps each rule on one line with exactly seven fields; e.g. a name
    // "a<tab>b" is stored as "a\tb" and a backslash as "\\".
    for (char c : Win32ToUtf8(text)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::wstring Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end stays literal; after any other backslash, t, n and r decode
        // and every other character is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return Win32FromUtf8(out);
}

// "id\tdirection\taction\tenabled\tname\tapplication\tdescription"
bool ParseLine(const std::string& line, CWin32FirewallRule& rule)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // Fields split at every tab, so their count is the number of tabs plus one.
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    if (fields.size() != 7) return false;
    char* end = nullptr;
    rule.id = std::strtoull(fields[0].c_str(), &end, 10);
    // The id must be all digits and nonzero, or the line is dropped; direction and action come
    // from atoi, so non-numeric text reads as 0.
    if (*end || rule.id == 0) return false;
    rule.direction = std::atoi(fields[1].c_str());
    rule.action = std::atoi(fields[2].c_str());
    rule.enabled = fields[3] == "1";
    rule.name = Unescape(fields[4]);
    rule.applicationName = Unescape(fields[5]);
    rule.description = Unescape(fields[6]);
    return true;
}

std::string Format(const CWin32FirewallRule& r)
{
    return std::to_string(r.id) + "\t" + std::to_string(r.direction) + "\t" + std::to_string(r.action) + "\t" +
           (r.enabled ? "1" : "0") + "\t" + Escape(r.name) + "\t" + Escape(r.applicationName) + "\t" +
           Escape(r.description) + "\n";
}

std::vector<CWin32FirewallRule> Load(const std::string& path)
{
    std::vector<CWin32FirewallRule> rules;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A missing store reads as no rules.
    if (!f) return rules;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    std::fclose(f);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline is still parsed.
        if (end == std::string::npos) end = text.size();
        CWin32FirewallRule rule;
        // Lines that fail to parse are skipped, so the next Save writes only the rules that
        // parsed.
        if (ParseLine(text.substr(start, end - start), rule)) rules.push_back(rule);
        start = end + 1;
    }
    return rules;
}

bool Save(const std::string& path, const std::vector<CWin32FirewallRule>& rules)
{
    std::string text;
    for (const auto& r : rules) text += Format(r);
    return Win32ReplaceFileContents(path, text, 0644) == ERROR_SUCCESS;
}

// Runs change on the rules under the store's lock, across processes; saves when it says so.
DWORD Change(const std::function<DWORD(std::vector<CWin32FirewallRule>&)>& change, bool write)
{
    const std::string folder = StoreFolder();
    // The result is ignored; an existing folder is fine.
    mkdir(folder.c_str(), 0700);
    const int lock = open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // If the lock file cannot be opened, the store is read and written without a lock; flock is
    // retried when a signal interrupts it, and the lock is released by close below.
    if (lock >= 0) {
        while (flock(lock, write ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {}
    }
    std::vector<CWin32FirewallRule> rules = Load(folder + "/rules");
    DWORD result = change(rules);
    // A callback error skips the save, so a failed update leaves the file untouched.
    if (write && result == ERROR_SUCCESS && !Save(folder + "/rules", rules)) result = ERROR_WRITE_FAULT;
    if (lock >= 0) close(lock);
    return result;
}

bool Finish(DWORD result)
{
    if (result == ERROR_SUCCESS) return true;
    SetLastError(result);
    return false;
}

} // namespace

std::vector<CWin32FirewallRule> Win32FirewallRules()
{
    std::vector<CWin32FirewallRule> out;
    // Reads under the shared lock and reports no error.
    Change(
        [&](std::vector<CWin32FirewallRule>& rules) {
            out = rules;
            return static_cast<DWORD>(ERROR_SUCCESS);
        },
        false);
    return out;
}

bool Win32FirewallAddRule(CWin32FirewallRule& rule)
{
    // Elevation is checked before any lock is taken.
    if (!Win32IsElevated()) return Finish(ERROR_ACCESS_DENIED);
    return Finish(Change(
        [&](std::vector<CWin32FirewallRule>& rules) {
            ULONGLONG next = 1;
            // The new id is one past the largest stored id, e.g. ids 1, 5, 3 give 6; after a
            // clear, ids start again at 1.
            for (const auto& r : rules) next = r.id >= next ? r.id + 1 : next;
            // Set before push_back, so both the stored copy and the caller's rule carry the id.
            rule.id = next;
            rules.push_back(rule);
            return static_cast<DWORD>(ERROR_SUCCESS);
        },
        true));
}

bool Win32FirewallUpdateRule(const CWin32FirewallRule& rule)
{
    if (!Win32IsElevated()) return Finish(ERROR_ACCESS_DENIED);
    return Finish(Change(
        [&](std::vector<CWin32FirewallRule>& rules) {
            for (auto& r : rules) {
                // The first rule with the same id is replaced whole.
                if (r.id != rule.id) continue;
                r = rule;
                return static_cast<DWORD>(ERROR_SUCCESS);
            }
            return static_cast<DWORD>(ERROR_NOT_FOUND);
        },
        true));
}

void Win32FirewallClear()
{
    // No elevation check here, and the result is discarded.
    Change(
        [](std::vector<CWin32FirewallRule>& rules) {
            rules.clear();
            return static_cast<DWORD>(ERROR_SUCCESS);
        },
        true);
}

bool Win32IsElevated()
{
    const int forced = g_elevatedOverride.load();
    // An override of 0 or above wins; otherwise root's effective uid counts as elevated.
    if (forced >= 0) return forced != 0;
    return geteuid() == 0;
}

void Win32SetElevatedOverride(int elevated)
{
    g_elevatedOverride = elevated;
}
