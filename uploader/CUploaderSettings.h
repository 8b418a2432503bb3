#pragma once

#include <map>
#include <string>

// The uploader's run-time settings: "settings.ini" beside the program, UTF-8
// "key=value" lines, '#' starting a comment line. Holds the shared cipher key
// ("aes_key") and the enciphered storage configurations.
class CUploaderSettings {
public:
    // Reads the file; false when it cannot be read (the settings stay empty).
    bool Load(const std::wstring& path);

    // Sets one value, as a line of the file would.
    void Set(const std::string& key, const std::string& value);

    // The value of key, or the fallback when the file does not have it.
    std::string Get(const std::string& key, const std::string& fallback = std::string()) const;

private:
    std::map<std::string, std::string> m_values;
};
