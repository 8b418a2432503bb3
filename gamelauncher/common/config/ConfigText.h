#pragma once
#include <map>
#include <string>

// One section's keys and values, in byte order of the keys.
typedef std::map<std::string, std::string> ConfigKeyTable;
// Sections by name, in byte order of the names.
typedef std::map<std::string, ConfigKeyTable> ConfigSectionMap;

// What reading a settings text found besides its keys.
struct ConfigTextInfo {
    bool sawHeader = false; // at least one section header
    bool malformed = false; // a key line before the first header
};

// Reads settings text as it lies on disk (CR LF or LF line ends) into sections,
// adding to what they hold; a repeated header replaces that section's keys.
ConfigTextInfo ParseConfigText(const std::string& text, ConfigSectionMap& sections);

// The text of sections as the store writes it: sections with keys only, a header
// line and key lines each ending in CR LF. A section or key that would not read back
// as itself is left out, with a log line.
std::string FormatConfigText(const ConfigSectionMap& sections);

// Whether a section header written for name reads back as that name: it is not empty
// and holds no line end (CR or LF) and no NUL.
bool IsWritableSection(const std::string& name);

// Whether the key line written for key and value reads back as them: neither holds a
// CR, LF or NUL; the key is not empty, holds no '=' and starts neither with '[' (a
// header) nor with "//" (a comment); and the line is longer than two bytes (a
// one-byte key needs a value).
bool IsWritableKey(const std::string& key, const std::string& value);

// Whether an entry of these texts is written and read back as itself.
bool IsStorableEntry(const std::string& section, const std::string& key, const std::string& value);

// The text with its control bytes shown as \xNN, for a log line.
std::string EscapedForLog(const std::string& text);
