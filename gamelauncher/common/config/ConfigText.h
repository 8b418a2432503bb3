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
// line and key lines each ending in CR LF, values cut at their first NUL.
std::string FormatConfigText(const ConfigSectionMap& sections);

// Whether a key line (and its section's header) written for these texts reads back as
// the same section, key and value: none of them holds a line end (CR or LF) or a NUL.
bool IsStorableEntry(const std::string& section, const std::string& key, const std::string& value);
