/*
 * Implements HttpResult, which keeps a value together with its kind so that HTTP statuses, libcurl
 * codes, Windows errors and download-engine codes stay apart. Text builds a log line from it. The
 * meaning comes from a fixed table for statuses and system errors, from libcurl's own string for
 * transfer codes, and from the stored text for engine codes. WithMeaning joins the kind, the
 * number and the meaning. UrlForLog removes the user part of a URL before the URL is logged.
 */
#include "http/HttpResult.h"

#include <curl/curl.h>

#include <cstdio>
#include <utility>

#include "Win32.h"

namespace {

// One row of a lookup table: a numeric code and its fixed text.
struct CodeText {
    unsigned long code;
    const char* text;
};

// The reason phrases of the statuses that services and download servers send.
const CodeText kStatusTexts[] = {
    {200, "OK"},
    {201, "Created"},
    {204, "No Content"},
    {206, "Partial Content"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Timeout"},
    {410, "Gone"},
    {413, "Content Too Large"},
    {416, "Range Not Satisfiable"},
    {429, "Too Many Requests"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
};

// The system's own messages for the errors that file operations report.
const CodeText kSystemTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
};

// Linear search that returns the first row whose code matches, or nullptr when no row does.
template <size_t N>
const char* Find(const CodeText (&table)[N], unsigned long code)
{
    for (const CodeText& entry : table)
        if (entry.code == code) return entry.text;
    return nullptr;
}

// Builds "kind number (meaning)". A null or empty meaning drops the parentheses, so ("HTTP
// status", "418", nullptr) gives "HTTP status 418".
std::string WithMeaning(const char* kind, const std::string& number, const char* meaning)
{
    std::string text = std::string(kind) + " " + number;
    if (meaning && *meaning) text += std::string(" (") + meaning + ")";
    return text;
}

} // namespace

HttpResult HttpResult::Status(long status)
{
    return HttpResult(HttpResultKind::HttpStatus, static_cast<int>(status));
}

HttpResult HttpResult::Transfer(int code)
{
    return HttpResult(HttpResultKind::TransferCode, code);
}

HttpResult HttpResult::System(unsigned long error)
{
    // Goes through DWORD so that an error above 2^31-1 is kept as its bit pattern in the int.
    // IsSystem and Text cast it back to DWORD unchanged.
    return HttpResult(HttpResultKind::SystemError, static_cast<int>(static_cast<DWORD>(error)));
}

HttpResult HttpResult::Engine(int code, std::string text)
{
    HttpResult result(HttpResultKind::EngineCode, code);
    result.m_engineText = std::move(text);
    return result;
}

bool HttpResult::IsSystem(unsigned long error) const
{
    // Both sides are compared as DWORD, so a stored value that became negative still matches the
    // unsigned error it came from.
    return m_kind == HttpResultKind::SystemError && static_cast<DWORD>(m_value) == static_cast<DWORD>(error);
}

bool HttpResult::IsOk() const
{
    // Nothing tried yet counts as success.
    if (m_kind == HttpResultKind::None) return true;
    // Only 2xx succeeds, so Status(304) or Status(199) is not ok.
    if (m_kind == HttpResultKind::HttpStatus) return m_value >= 200 && m_value < 300;
    // Transfer, system and engine kinds succeed only with 0.
    return m_value == 0;
}

bool HttpResult::IsPaused() const
{
    // Matches only the transfer kind, so an HTTP status of 42 is not a pause.
    return IsTransfer(CURLE_ABORTED_BY_CALLBACK);
}

bool HttpResult::IsDiskFull() const
{
    // Each check also requires the right kind, so an HTTP status of 23 or 70 does not count.
    return IsTransfer(CURLE_WRITE_ERROR) || IsTransfer(CURLE_REMOTE_DISK_FULL) || IsSystem(ERROR_DISK_FULL) ||
           IsSystem(ERROR_HANDLE_DISK_FULL);
}

const char* HttpResult::KindName() const
{
    switch (m_kind) {
    case HttpResultKind::HttpStatus:
        return "HTTP status";
    case HttpResultKind::TransferCode:
        return "transfer code";
    case HttpResultKind::SystemError:
        return "system error";
    case HttpResultKind::EngineCode:
        return "engine code";
    // None leaves the switch and gets "none", as does any value outside the enum.
    case HttpResultKind::None:
        break;
    }
    return "none";
}

std::string HttpResult::Text() const
{
    switch (m_kind) {
    case HttpResultKind::HttpStatus:
        return WithMeaning(KindName(), std::to_string(m_value),
                           Find(kStatusTexts, static_cast<unsigned long>(m_value)));
    case HttpResultKind::TransferCode:
        // libcurl supplies a text for every code, including unknown ones.
        return WithMeaning(KindName(), std::to_string(m_value), curl_easy_strerror(static_cast<CURLcode>(m_value)));
    case HttpResultKind::SystemError: {
        const DWORD error = static_cast<DWORD>(m_value);
        // The value is printed as the unsigned DWORD, so a large error code appears as a positive
        // number.
        return WithMeaning(KindName(), std::to_string(error), Find(kSystemTexts, error));
    }
    case HttpResultKind::EngineCode:
        // The text stored by Engine is used; an empty one gives just "engine code N".
        return WithMeaning(KindName(), std::to_string(m_value), m_engineText.c_str());
    case HttpResultKind::None:
        break;
    }
    return "no error";
}

std::string UrlForLog(const std::string& url)
{
    const size_t scheme = url.find("://");
    // Without "://", the host part is taken from the start of the string.
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    // The host part ends at the first '/', '?' or '#', so an '@' in the path, query or fragment is
    // never used.
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = url.size();
    // rfind takes the last '@' of the host part, so a password that itself contains '@' is removed
    // whole.
    const size_t at = url.substr(hostStart, hostEnd - hostStart).rfind('@');
    // With no user part the URL is returned unchanged.
    if (at == std::string::npos) return url;
    return url.substr(0, hostStart) + url.substr(hostStart + at + 1);
}
