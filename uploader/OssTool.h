#pragma once

#include <string>

class CUploaderSettings;

// Puts local files into the bucket of one storage type. One object lives for
// the whole run: it initialises the HTTP library when made and shuts it down
// when destroyed. Used by one thread.
class OssTool {
public:
    OssTool(int storageType, const CUploaderSettings& settings, const std::string& cipherKey);
    ~OssTool();
    OssTool(const OssTool&) = delete;
    OssTool& operator=(const OssTool&) = delete;

    // Sends the file at path under key with one PutObject request; true when
    // the store accepted it. Writes the storage choice and then the ETag or
    // the error message to standard output; nothing is retried.
    bool putObject(const std::wstring& path, const std::string& key);

    int StorageType() const { return m_storageType; }

private:
    bool m_initialised = false;
    long m_initFlags;
    int m_storageType;
    const CUploaderSettings& m_settings;
    std::string m_cipherKey;
};
