#include "ConfigText.h"

#include "Logger.h"
#include "StringUtil.h"

namespace {

const std::string kLineBytes("\r\n\0", 3);

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Name of a header line: the bytes after '[' up to the last non-blank byte, which is
// dropped whatever it is (normally ']'). False for a bracket followed by blanks only.
bool HeaderName(const std::string& line, std::string& name)
{
    size_t last = line.size();
    while (last > 0 && IsBlank(line[last - 1])) --last;
    if (last <= 1) return false;
    name = line.substr(1, last - 2);
    return true;
}

// Splits a key line at the first '=' after its key; leading '=' bytes are skipped.
// The value runs to the end of the line, so values holding '=' stay whole.
bool SplitKeyLine(const std::string& line, std::string& key, std::string& value)
{
    size_t start = line.find_first_not_of('=');
    if (start == std::string::npos) return false;
    size_t eq = line.find('=', start);
    key = line.substr(start, eq == std::string::npos ? std::string::npos : eq - start);
    value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (value == "\r" || value == "\r\n" || value == "\n") value.clear();
    return true;
}

bool IsSkipped(const std::string& line)
{
    return line.size() <= 2 || (line[0] == '/' && line[1] == '/');
}

} // namespace

ConfigTextInfo ParseConfigText(const std::string& text, ConfigSectionMap& sections)
{
    ConfigTextInfo info;
    ConfigKeyTable* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line;
        if (end == std::string::npos) {
            line = text.substr(pos);
            pos = text.size();
        } else {
            // Text-mode reading: a CR directly before the LF goes with it.
            size_t len = end - pos;
            if (len > 0 && text[end - 1] == '\r') --len;
            line = text.substr(pos, len);
            pos = end + 1;
        }
        if (IsSkipped(line)) continue;
        if (line[0] == '[') {
            std::string name;
            if (!HeaderName(line, name)) continue;
            info.sawHeader = true;
            ConfigKeyTable& table = sections[name];
            table.clear();
            current = &table;
            continue;
        }
        if (!current) {
            info.malformed = true;
            continue;
        }
        std::string key, value;
        if (SplitKeyLine(line, key, value)) (*current)[key] = value;
    }
    return info;
}

std::string FormatConfigText(const ConfigSectionMap& sections)
{
    std::string text;
    for (const auto& section : sections) {
        const bool writableSection = IsWritableSection(section.first);
        std::string lines;
        // Keys of empty value read as missing ones do, so leaving them out loses nothing
        // (a getter's reading of a missing key makes many of them); others are logged.
        size_t leftOut = 0;
        for (const auto& entry : section.second) {
            if (!writableSection || !IsWritableKey(entry.first, entry.second)) {
                if (!entry.second.empty()) ++leftOut;
                continue;
            }
            lines += entry.first;
            lines += '=';
            lines += entry.second;
            lines += "\r\n";
        }
        if (leftOut > 0)
            LOG_ERROR(FormatString("settings left out of the file (they would read back as something else): "
                                   "%zu key(s) of section [%s]",
                                   leftOut, EscapedForLog(section.first).c_str()));
        if (lines.empty()) continue;
        text += "[" + section.first + "]\r\n";
        text += lines;
    }
    return text;
}

bool IsWritableSection(const std::string& name)
{
    return !name.empty() && name.find_first_of(kLineBytes) == std::string::npos;
}

bool IsWritableKey(const std::string& key, const std::string& value)
{
    if (key.empty() || key[0] == '[' || key.compare(0, 2, "//") == 0) return false;
    if (key.find('=') != std::string::npos || key.find_first_of(kLineBytes) != std::string::npos) return false;
    if (value.find_first_of(kLineBytes) != std::string::npos) return false;
    return key.size() + value.size() >= 2;
}

bool IsStorableEntry(const std::string& section, const std::string& key, const std::string& value)
{
    return IsWritableSection(section) && IsWritableKey(key, value);
}

std::string EscapedForLog(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            out += FormatString("\\x%02X", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}
