/*
 * Keeps a registry hive in a line-based text file and reads it back. Parse turns the text into a
 * CHive: a map from case-folded key path to Key, each Key keeping its values in insertion order
 * with a folded-name index beside them. Format writes the same shape, and the two use a shared
 * percent-escape and data syntax. LoadHive reads the file and adds the default profile keys.
 * StoreHive writes it out, first copying any text that failed to parse to a ".reg.damaged" file;
 * callers hold a CHiveLock around the load-change-store cycle.
 */
#include "WinRegistryHive.h"
#include "WinAtomicFile.h"
#include "WinCodePage.h"
#include "WinError.h"
#include "WinRegistry.h"
#include "WinSystem.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32reg {

namespace {

locale_t UnicodeLocale()
{
    // Built on the first call and reused after that; when the "C.UTF-8" locale is missing this is
    // null, and FoldName then upper-cases ASCII letters only.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

const char kHex[] = "0123456789abcdef";

// Percent-encodes the bytes a line of the file cannot carry as they are.
std::string Escape(const std::wstring& text, bool quote)
{
    std::string out;
    for (unsigned char c : Win32ToUtf8(text)) {
        // Control bytes, DEL and '%' become %xx so a name cannot break a line or a later Unescape;
        // inside quotes '"' is escaped too, so a value named a"b is written "a%22b".
        if (c < 0x20 || c == 0x7F || c == '%' || (quote && c == '"')) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& text, std::wstring& out)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // A '%' needs two more characters after it: "%4" or a trailing "%" makes the whole text
        // invalid rather than passing through.
        if (i + 2 >= text.size()) return false;
        int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    out = Win32FromUtf8(bytes);
    return true;
}

std::string FormatData(const Value& value)
{
    char head[32];
    if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t v = 0;
        // The four data bytes are little-endian, so bytes 01 00 00 00 print as "dword:00000001". A
        // REG_DWORD of any other length falls through to the hex form.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(value.data[i]);
        std::snprintf(head, sizeof(head), "dword:%08x", v);
        return head;
    }
    // Every other type prints as hex(type):bytes, for example type 1 with bytes 61 00 gives
    // "hex(1):61,00"; an empty value gives "hex(1):" and parses back as empty data.
    std::snprintf(head, sizeof(head), "hex(%x):", static_cast<unsigned>(value.type));
    std::string out = head;
    for (size_t i = 0; i < value.data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value.data[i]);
        if (i) out += ',';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

bool ParseData(const std::string& text, Value& value)
{
    value.data.clear();
    if (text.compare(0, 6, "dword:") == 0) {
        // "dword:" plus exactly eight hex digits; the digits are read most significant first and
        // stored back little-endian, the reverse of FormatData.
        if (text.size() != 14) return false;
        uint32_t v = 0;
        for (size_t i = 6; i < 14; ++i) {
            int d = HexDigit(text[i]);
            if (d < 0) return false;
            v = (v << 4) | static_cast<uint32_t>(d);
        }
        value.type = REG_DWORD;
        for (int i = 0; i < 4; ++i) value.data += static_cast<char>((v >> (8 * i)) & 0xFF);
        return true;
    }
    if (text.compare(0, 4, "hex(") != 0) return false;
    size_t close = text.find("):", 4);
    // The type needs between one and eight hex digits between "hex(" and "):", so it always fits a
    // DWORD.
    if (close == std::string::npos || close == 4 || close > 12) return false;
    DWORD type = 0;
    for (size_t i = 4; i < close; ++i) {
        int d = HexDigit(text[i]);
        if (d < 0) return false;
        type = (type << 4) | static_cast<DWORD>(d);
    }
    std::string bytes = text.substr(close + 2);
    for (size_t i = 0; i < bytes.size();) {
        if (i + 2 > bytes.size()) return false;
        int hi = HexDigit(bytes[i]), lo = HexDigit(bytes[i + 1]);
        if (hi < 0 || lo < 0) return false;
        value.data += static_cast<char>(hi * 16 + lo);
        i += 2;
        // Pairs must be separated by single commas; the next check also rejects a comma at the
        // very end, so "61," fails while "61" and "" pass.
        if (i < bytes.size() && bytes[i++] != ',') return false;
        if (i == bytes.size() && bytes.back() == ',') return false;
    }
    value.type = type;
    return true;
}

std::string HivePath(const std::string& hiveName, const char* suffix)
{
    return Win32RegistryFolder() + "/" + hiveName + suffix;
}

// Keys that every Windows profile has from its first login on, so programs open them
// without creating them first (the user's Run key: a program enables its login start by
// opening it and setting a value).
const wchar_t* const kUserProfileKeys[] = {L"Software\\Microsoft\\Windows\\CurrentVersion\\Run"};

void AddProfileKeys(const std::string& hiveName, CHive& hive)
{
    // Only HKEY_CURRENT_USER gets default keys. Create leaves any existing key alone, so running
    // this on every load is harmless.
    if (hiveName != "HKEY_CURRENT_USER") return;
    bool created = false;
    for (const wchar_t* path : kUserProfileKeys) hive.Create(path, &created);
}

bool MakeFolders(const std::string& folder)
{
    // Creates each prefix that ends before a '/', and the whole path last; a folder that already
    // exists is fine, and any other mkdir failure stops the walk with errno set.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace

std::wstring FoldName(const std::wstring& name)
{
    std::wstring out(name);
    locale_t locale = UnicodeLocale();
    for (wchar_t& c : out) {
        if (locale)
            c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), locale));
        else if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return out;
}

bool SplitKeyPath(const std::wstring& path, std::vector<std::wstring>& parts)
{
    parts.clear();
    if (path.empty()) return true;
    std::wstring trimmed = path;
    // One trailing '\' is dropped, so "A\B\" splits into A and B; "\A" and "A\\B" give an empty
    // part and fail. An empty path gives no parts and stands for the root.
    if (trimmed.back() == L'\\') trimmed.pop_back();
    size_t start = 0;
    while (true) {
        size_t at = trimmed.find(L'\\', start);
        std::wstring part = trimmed.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start);
        if (part.empty()) return false;
        parts.push_back(part);
        if (at == std::wstring::npos) return true;
        start = at + 1;
    }
}

CHive CHive::Parse(const std::string& text)
{
    CHive hive;
    bool created = false;
    // The root is created first, so values that come before any [section] line belong to the root.
    Key* current = &hive.Create(L"", &created);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool cut = end == std::string::npos;
        if (cut) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and ';' comments are skipped before the cut check, so a missing line end
        // after one of them is not counted as damage.
        if (line.empty() || line[0] == ';') continue;
        if (cut) {
            ++hive.m_damaged;
            continue;
        }
        std::wstring name;
        std::vector<std::wstring> parts;
        // A section line names the key for the value lines that follow it; "[]" names the root.
        // Parents are created along the way through Create.
        if (line[0] == '[' && line.back() == ']') {
            if (!Unescape(line.substr(1, line.size() - 2), name) || !SplitKeyPath(name, parts)) {
                ++hive.m_damaged;
                // Clearing current makes every later value line fail until the next section line
                // that parses.
                current = nullptr; // values of a key we cannot name are dropped
                continue;
            }
            current = &hive.Create(name, &created);
            continue;
        }
        size_t close = line.find('"', 1);
        Value value;
        // A value line is "name"=data. Because Escape encodes '"' inside names, the first '"'
        // after the opening one closes the name. A duplicate value name in the same key fails
        // AddValue and is counted as damaged, so the first one wins.
        if (line[0] != '"' || close == std::string::npos || close + 1 >= line.size() || line[close + 1] != '=' ||
            !Unescape(line.substr(1, close - 1), value.name) || !ParseData(line.substr(close + 2), value) || !current ||
            !current->AddValue(std::move(value))) {
            ++hive.m_damaged;
            continue;
        }
    }
    // The full text is kept only when something was lost, so StoreHive can save it before the
    // rewrite drops those lines.
    if (hive.m_damaged) hive.m_rawText = text;
    return hive;
}

std::string CHive::Format(const std::wstring& hiveName) const
{
    // The header line starts with ';', so Parse skips it on reload.
    std::string out = "; registry hive " + Win32ToUtf8(hiveName) + "\n";
    // Map order of the folded paths puts the root ("") first and each parent before its children,
    // because a prefix sorts before any longer string.
    for (const auto& entry : m_keys) {
        const Key& key = entry.second;
        out += "[" + Escape(key.path, false) + "]\n";
        for (const Value& value : key.Values())
            out += "\"" + Escape(value.name, true) + "\"=" + FormatData(value) + "\n";
    }
    return out;
}

Key* CHive::Find(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    if (!SplitKeyPath(path, parts)) return nullptr;
    std::wstring folded;
    for (const auto& part : parts) folded += (folded.empty() ? L"" : L"\\") + FoldName(part);
    auto it = m_keys.find(folded);
    return it == m_keys.end() ? nullptr : &it->second;
}

Key& CHive::Create(const std::wstring& path, bool* created)
{
    std::vector<std::wstring> parts;
    SplitKeyPath(path, parts);
    *created = false;
    std::wstring folded, display;
    Key* key = nullptr;
    // Step 0 handles the root, and step i adds the i-th component. Every ancestor is looked up or
    // inserted along the way, so Create("A\B") also makes A.
    for (size_t i = 0; i <= parts.size(); ++i) {
        if (i) {
            folded += (i > 1 ? L"\\" : L"") + FoldName(parts[i - 1]);
            display += (i > 1 ? L"\\" : L"") + parts[i - 1];
        }
        auto it = m_keys.find(folded);
        if (it == m_keys.end()) {
            it = m_keys.emplace(folded, Key(display)).first;
            *created = true;
        } else {
            // An existing key keeps the case it was first given: after Create("Foo"),
            // Create("FOO\Bar") stores the child's path as "Foo\Bar".
            display = it->second.path; // keep the letter case of the existing key
        }
        key = &it->second;
    }
    return *key;
}

Value* CHive::FindValue(Key& key, const std::wstring& name)
{
    return key.FindValue(name);
}

Value* Key::FindValue(const std::wstring& name)
{
    auto it = m_index.find(FoldName(name));
    return it == m_index.end() ? nullptr : &m_values[it->second];
}

bool Key::AddValue(Value value)
{
    // The index is checked first, so when the folded name is already present neither the vector
    // nor the index changes.
    if (!m_index.emplace(FoldName(value.name), m_values.size()).second) return false;
    m_values.push_back(std::move(value));
    return true;
}

bool Key::RemoveValue(const std::wstring& name)
{
    auto it = m_index.find(FoldName(name));
    if (it == m_index.end()) return false;
    const size_t at = it->second;
    m_index.erase(it);
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(at));
    // Positions after the erased one shift down by one; for example, removing index 1 of three
    // values moves the index entry for 2 to 1.
    for (auto& entry : m_index)
        if (entry.second > at) --entry.second;
    return true;
}

bool LoadHive(const std::string& hiveName, CHive& hive)
{
    std::string path = HivePath(hiveName, ".reg");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file or folder means an empty hive. Any other open error returns false with
        // errno left set.
        if (errno != ENOENT && errno != ENOTDIR) return false;
        hive = CHive::Parse("");
        AddProfileKeys(hiveName, hive);
        return true;
    }
    std::string text;
    char buffer[8192];
    while (true) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved across close so the caller sees the read error and not whatever close
            // set.
            int err = errno;
            close(fd);
            errno = err;
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    hive = CHive::Parse(text);
    AddProfileKeys(hiveName, hive);
    return true;
}

CHiveLock::CHiveLock(const std::string& hiveName)
{
    if (!MakeFolders(Win32RegistryFolder())) {
        m_error = Win32ErrorFromErrno(errno);
        return;
    }
    // The lock is taken on a separate ".lock" file that StoreHive never replaces. Because the hive
    // file itself is replaced by rename, this keeps every process locking the same file across
    // stores. Closing the descriptor in the destructor releases the lock.
    m_fd = open(HivePath(hiveName, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = Win32ErrorFromErrno(errno);
        return;
    }
    // flock locks belong to the open file, so threads of one process exclude each other too.
    while (flock(m_fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        m_error = Win32ErrorFromErrno(errno);
        close(m_fd);
        m_fd = -1;
        return;
    }
}

CHiveLock::~CHiveLock()
{
    if (m_fd >= 0) close(m_fd);
}

DWORD StoreHive(const std::string& hiveName, const CHive& hive)
{
    // If saving the damaged text fails, the error is returned before the hive file is touched, so
    // the unread lines are not lost.
    if (hive.DamagedLines()) {
        // Keep the lines that could not be read before the file loses them.
        DWORD error = Win32ReplaceFileContents(HivePath(hiveName, ".reg.damaged"), hive.RawText());
        if (error != ERROR_SUCCESS) return error;
        OutputDebugStringA(("registry: " + hiveName + " held lines that do not parse; kept as .reg.damaged").c_str());
    }
    return Win32ReplaceFileContents(HivePath(hiveName, ".reg"), hive.Format(Win32FromUtf8(hiveName)));
}

} // namespace win32reg
