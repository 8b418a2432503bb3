#pragma once
#include <Win32.h>

#include <memory>
#include <mutex>
#include <string>

#include "CZipArchive.h"

// The largest skin file that is read: each file is read whole into one buffer.
const DWORD kMaxSkinFileSize = 4194304;

// Where the window kit's skin files come from: its resource folder, and either an
// archive held open in memory (the launcher's case: the skin resource), an archive
// file in that folder, or neither (plain files). Safe from any thread.
class CSkinSource {
public:
    // The process-wide source; its folder starts as the program's folder.
    static CSkinSource& Instance();

    CSkinSource();

    // The folder with a trailing '\' (Windows form).
    void SetResourceFolder(const std::wstring& folder);
    std::wstring GetResourceFolder() const;
    // Holds the archive in a copy of the size bytes at data open in memory; false, and
    // no archive, when it is not a readable zip.
    bool SetResourceZip(const void* data, DWORD size);
    // Uses the archive file called name in the resource folder, opened for each fetch
    // with password (converted to the ANSI code page; empty for none).
    void SetResourceZipFile(const std::wstring& name, const std::wstring& password);
    // Back to plain files in the resource folder.
    void ClearArchive();

    // Reads one skin file (path relative to the skin's root, '/' or '\') into a new
    // buffer of size + 1 bytes whose last byte is 0; the caller releases it with
    // delete[]. Files must hold 1 to kMaxSkinFileSize bytes. On failure data is
    // untouched and size may hold the size found.
    bool ReadFile(const std::wstring& path, DWORD& size, BYTE*& data) const;

private:
    bool ReadPlainFile(const std::wstring& path, DWORD& size, BYTE*& data) const;

    mutable std::mutex m_lock;
    std::wstring m_folder;
    std::shared_ptr<CZipArchive> m_memoryArchive;
    std::wstring m_zipFileName;
    std::wstring m_zipPassword;
};

// Reads one skin file from the process-wide source (CSkinSource::ReadFile).
bool ReadSkinFile(const std::wstring& path, DWORD& size, BYTE*& data);
