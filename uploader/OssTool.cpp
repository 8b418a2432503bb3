/*
 * Wraps one upload per call around S3PutObject. The constructor initialises libcurl once, and the
 * destructor cleans it up only if that succeeded. putObject builds the bucket settings from the
 * storage type, settings and cipher key, opens the file, and streams it through a read callback.
 * It then reports the result on standard output.
 */
#include "OssTool.h"

#include "Console.h"
#include "S3PutObject.h"
#include "StorageConfig.h"

#include "WinFile.h"
#include "WinHandle.h"

#include <curl/curl.h>

OssTool::OssTool(int storageType, const CUploaderSettings& settings, const std::string& cipherKey)
    : m_initFlags(CURL_GLOBAL_DEFAULT), m_storageType(storageType), m_settings(settings), m_cipherKey(cipherKey)
{
    m_initialised = curl_global_init(m_initFlags) == CURLE_OK;
}

OssTool::~OssTool()
{
    if (m_initialised) curl_global_cleanup();
}

bool OssTool::putObject(const std::wstring& path, const std::string& key)
{
    // The bucket configuration is rebuilt on every call from the stored settings and cipher key.
    const BucketConfig config = GetBucketConfig(m_storageType, m_settings, m_cipherKey);

    // Opened through the wide path, so names outside the ANSI code page work; a link
    // put in the dump's place after the folder check is refused, not followed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    LARGE_INTEGER size{};
    // A file whose size cannot be read is closed and reported the same way as one that could not
    // be opened.
    if (file != INVALID_HANDLE_VALUE && !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    if (file == INVALID_HANDLE_VALUE) {
        ConsoleErrWide(L"Error: open file: " + path);
        return false;
    }

    const S3BodyReader body = [file](char* buffer, size_t room) -> size_t {
        DWORD got = 0;
        // ReadFile takes a DWORD count, so each read is capped at 0x10000000 bytes instead of
        // truncating a larger room in the cast.
        const DWORD want = room > 0x10000000u ? 0x10000000u : static_cast<DWORD>(room);
        if (!ReadFile(file, buffer, want, &got, nullptr)) return S3BodyReadError;
        return got;
    };
    // The lambda captures the handle by value and is used only during this call, so the handle is
    // closed right after it.
    const S3PutResult result = S3PutObject(config, key, static_cast<uint64_t>(size.QuadPart), body);
    CloseHandle(file);

    if (result.ok) {
        ConsoleOut("OssTool::putObject success, ETag:" + result.etag);
        return true;
    }
    // On failure the message is appended directly after the method name.
    ConsoleOut("OssTool::putObject" + result.message);
    return false;
}
